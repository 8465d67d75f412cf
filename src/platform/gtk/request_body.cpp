#include "platform/gtk/request_body.h"

#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <optional>

namespace tarvelo::platform::gtk {

// Why the body is opened under a fault guard.
//
// WebKitGTK 2.50 hands a custom-scheme request body to the UI process as the engine's
// own form data: a list of elements, each raw bytes, a file path, or a reference to a
// blob. A fetch (from any frame or worker), a Request or a form submission whose body is
// a Blob or File, alone or inside a FormData, yields a blob reference. webkit_uri_scheme_request_get_http_body()
// wraps the form data in a stream and first resolves blob references through the
// engine's process-wide blob registry. That registry is reached through "platform
// strategies" that only the web process installs; in the UI process the pointer is
// null, so the resolution reads address 0x28 and the whole program dies with SIGSEGV
// (observed under gdb: get_http_body -> stream constructor -> blob resolution ->
// registry lookup). The blob's bytes live in the network process in any case, so the UI
// process could not read them even if the lookup survived.
//
// Nothing in the public API tells such a body apart before it is opened: the request
// headers of `new Blob([...])` and of an ArrayBuffer body are identical, a Blob can carry
// any Content-Type, and there is no accessor for the body other than the one that
// crashes. Any frame, iframe or worker that can reach the scheme can send one, so a
// page-side guard would rely on the page's cooperation.
//
// Every such request does pass through this one call, however, so the call is made under
// a narrowly scoped fault guard: while it runs on the main thread, a SIGSEGV on this thread
// that reads inside the null page unwinds back here and the request is refused. What the
// unwinding skips was checked in the engine: the resolution holds no lock when it faults
// (the registry lookup is a plain load), and what it abandons is a partly built copy of
// the form data and a few reference counts, i.e. a small leak per refused request.
// Any other fault, on any thread or at any other address, is handed on to the
// disposition that was in place before, exactly as if the guard did not exist. Ordinary
// requests pay two sigaction() calls (a couple of microseconds) for it.

namespace {

constexpr std::uintptr_t null_page_size = 4096;

// The guard of the read in progress on this thread, if any.
[[maybe_unused]] thread_local sigjmp_buf* active_guard = nullptr;
// The SIGSEGV disposition displaced while a guarded read runs (signal dispositions are
// process-wide, hence a process-wide value).
[[maybe_unused]] struct sigaction displaced_disposition {};

[[maybe_unused]] void on_segmentation_fault(int, siginfo_t* info, void*) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (active_guard != nullptr && info->si_code == SEGV_MAPERR && address < null_page_size) {
    siglongjmp(*active_guard, 1);
  }
  // Not a fault this guard contains: put the previous disposition back; returning
  // re-executes the faulting instruction under it.
  sigaction(SIGSEGV, &displaced_disposition, nullptr);
}

// Returns the body stream (null when there is no body), or nothing when opening it
// faulted. Kept apart and small so that nothing live across sigsetjmp needs care.
[[gnu::noinline]] std::optional<GInputStream*> open_body_guarded(WebKitURISchemeRequest* request) {
#ifdef TARVELO_NO_REQUEST_BODY_FAULT_GUARD
  // Sanitizer builds: the sanitizer's own SIGSEGV handler must stay in place.
  return webkit_uri_scheme_request_get_http_body(request);
#else
  struct sigaction guard_disposition {};
  guard_disposition.sa_sigaction = &on_segmentation_fault;
  // SA_NODEFER keeps SIGSEGV unblocked inside the handler, so jumping out of it with
  // siglongjmp(…, savemask = 0) leaves the thread's signal mask as it was, without a
  // system call to restore it on every request.
  guard_disposition.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&guard_disposition.sa_mask);

  sigjmp_buf guard;
  sigaction(SIGSEGV, &guard_disposition, &displaced_disposition);
  if (sigsetjmp(guard, 0) == 0) {
    active_guard = &guard;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    active_guard = nullptr;
    sigaction(SIGSEGV, &displaced_disposition, nullptr);
    return stream;
  }
  active_guard = nullptr;
  sigaction(SIGSEGV, &displaced_disposition, nullptr);
  return std::nullopt;
#endif
}

}  // namespace

std::expected<std::string, RequestBodyError> read_request_body(WebKitURISchemeRequest* request) {
  const std::optional<GInputStream*> opened = open_body_guarded(request);
  if (!opened) return std::unexpected(RequestBodyError::ExternalData);
  GInputStream* stream = *opened;
  if (stream == nullptr) return std::string();

  std::string body;
  char chunk[64 * 1024];
  bool failed = false;
  for (;;) {
    gsize read = 0;
    if (!g_input_stream_read_all(stream, chunk, sizeof chunk, &read, nullptr, nullptr)) {
      failed = true;
      break;
    }
    body.append(chunk, read);
    if (read < sizeof chunk) break;
  }
  g_object_unref(stream);
  if (failed) return std::unexpected(RequestBodyError::ReadFailed);
  return body;
}

}  // namespace tarvelo::platform::gtk

// The payload encoder of the message transport (scripts/process_ipc_message.js) writes a
// byte array's numbers at once instead of having its replacer called for every byte. The
// text on the wire must be exactly the one the replacer alone gives: each case below
// sends a payload through invoke and compares the posted text, byte for byte, with the
// message built from JSON.stringify and that replacer, written out here as the reference.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <boost/json/serialize.hpp>

#include "page/jsc_page.h"

namespace tarvelo::testing {
namespace {

namespace json = boost::json;

// `referenceText(cmd, payload, options, ids)`: the message text a replacer called for
// every value gives. `sendAndCompare(make)`: sends `make()` by message and reports
// whether the posted text is that text.
constexpr std::string_view kReference = R"js(
var sliceOf = ((slice) => (text, start, end) => slice.call(text, start, end))(String.prototype.slice)
var referenceReplacer = (_key, value) => {
  if (value instanceof Map) return Object.fromEntries(value.entries())
  if (value instanceof Uint8Array) return Array.from(value)
  if (value instanceof ArrayBuffer) return Array.from(new Uint8Array(value))
  if (typeof value === 'object' && value !== null && '__SHELL_TO_IPC_KEY__' in value) return value['__SHELL_TO_IPC_KEY__']()
  return value
}
var referenceText = (cmd, payload, options, ids) => {
  const encoded = JSON.stringify({ options: { ...options, customProtocolIpcBlocked: true }, payload }, referenceReplacer)
  return '{"cmd":' + JSON.stringify(cmd) + ',"callback":' + ids.callback + ',"error":' + ids.error + ',' +
    sliceOf(encoded, 1, -1) + ',"__SHELL_INVOKE_KEY__":"jscPageInvokeKey0123","__SHELL_DOCUMENT__":"' +
    window.__SHELL_DOCUMENT__ + '"}'
}
var sendAndCompare = (make) => {
  __page.sent.length = 0
  const payload = make()
  const options = { headers: { 'x-case': 'yes' } }
  let expected
  try {
    referenceText('plugin:test|echo', payload, options, { callback: 0, error: 0 })
  } catch (error) {
    expected = 'throws ' + error.name
  }
  // Array.from is what the long way, a replacer call for every byte, goes through.
  const arrayFrom = Array.from
  let arrayFromCalls = 0
  Array.from = function (...args) { arrayFromCalls++; return Reflect.apply(arrayFrom, this, args) }
  try {
    window.__SHELL_INTERNALS__.invoke('plugin:test|echo', payload, options).catch(() => {})
  } finally {
    Array.from = arrayFrom
  }
  if (__page.sent.length !== 1) {
    return { same: expected !== undefined && __page.sent.length === 0, arrayFromCalls, sent: __page.sent.length, expected }
  }
  const text = __page.sent[0]
  const ids = JSON.parse(text)
  expected = referenceText('plugin:test|echo', make(), options, ids)
  let at = 0
  while (at < text.length && text[at] === expected[at]) at++
  return { same: text === expected, arrayFromCalls, length: text.length, expectedLength: expected.length, firstDifference: at,
           around: sliceOf(text, Math.max(0, at - 20), at + 20), expectedAround: sliceOf(expected, Math.max(0, at - 20), at + 20) }
}
)js";

class MessageEncoder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(page.run(kReference, "reference.js"));
    // The first call tries the fetch transport, which fails in this page; every later call
    // goes by message at once.
    page.eval("window.__SHELL_INTERNALS__.invoke('plugin:test|echo', {}).catch(() => {})");
    page.clear_records();
  }

  JscPage page;
};

struct EncoderCase {
  std::string_view name;
  std::string_view make;  // a function expression making the payload (called twice: fresh values)
  // Byte arrays taken the long way, through an array of numbers (none for real ones).
  int long_way = 0;
};

constexpr EncoderCase kCases[] = {
    {"empty Uint8Array", "() => new Uint8Array(0)"},
    {"one byte", "() => new Uint8Array([7])"},
    {"every byte value", "() => Uint8Array.from({ length: 256 }, (_, i) => i)"},
    {"255 bytes", "() => Uint8Array.from({ length: 255 }, (_, i) => 255 - i)"},
    {"256 bytes", "() => Uint8Array.from({ length: 256 }, (_, i) => (i * 7) & 255)"},
    {"subview with an offset", "() => new Uint8Array(Uint8Array.from({ length: 64 }, (_, i) => i).buffer, 5, 11)"},
    {"subview of length 0 at the end", "() => new Uint8Array(new ArrayBuffer(8), 8)"},
    {"ArrayBuffer in an object", "() => ({ data: Uint8Array.from([1, 2, 250]).buffer, name: 'x' })"},
    {"empty ArrayBuffer in an object", "() => ({ data: new ArrayBuffer(0) })"},
    {"resizable ArrayBuffer", "() => ({ data: new ArrayBuffer(4, { maxByteLength: 16 }) })"},
    {"length-tracking view", "() => ({ data: new Uint8Array(new ArrayBuffer(3, { maxByteLength: 9 })) })"},
    {"nested in objects and arrays, several",
     "() => ({ a: [new Uint8Array([1]), { b: new Uint8Array([2, 3]) }, new Uint8Array(0)], c: new Uint8Array([255]) })"},
    {"the same array twice", "() => { const bytes = new Uint8Array([9, 8]); return { first: bytes, second: [bytes] } }"},
    {"in a Map", "() => ({ map: new Map([['k', new Uint8Array([4, 5])]]) })"},
    {"from __SHELL_TO_IPC_KEY__", "() => ({ own: { __SHELL_TO_IPC_KEY__: () => new Uint8Array([6, 6]) } })"},
    {"from toJSON", "() => ({ own: { toJSON: () => new Uint8Array([1, 0]) } })"},
    {"a Uint8Array with its own toJSON", "() => ({ own: Object.assign(new Uint8Array([3]), { toJSON: () => 'mine' }) })"},
    {"a subclass", "() => { class Bytes extends Uint8Array {} return { own: new Bytes([1, 2, 3]) } }"},
    {"strings next to bytes", "() => ({ before: '\"__SHELL_BYTES_\"', bytes: new Uint8Array([1]), after: 'a\\u0000b\\\\' })"},
    {"other typed arrays and views are left as they were",
     "() => ({ a: new Uint8ClampedArray([1, 2]), b: new Uint16Array([300]), c: new DataView(new ArrayBuffer(2)), "
     "d: new Int8Array([-1]) })"},
    {"another typed array with the Uint8Array prototype",
     "() => ({ odd: Object.setPrototypeOf(new Uint16Array([1, 300]), Uint8Array.prototype) })", 1},
    {"an object with the Uint8Array prototype only", "() => ({ odd: Object.create(Uint8Array.prototype) })", 1},
    {"an object with the ArrayBuffer prototype only", "() => ({ odd: Object.create(ArrayBuffer.prototype) })", 1},
    {"a detached ArrayBuffer", "() => { const buffer = new ArrayBuffer(4); buffer.transfer(); return { data: buffer } }"},
    {"1 MiB", "() => Uint8Array.from({ length: 1 << 20 }, (_, i) => (i * 31) & 255)"},
    {"1 MiB ArrayBuffer in an object", "() => ({ data: Uint8Array.from({ length: 1 << 20 }, (_, i) => i & 255).buffer })"},
};

TEST_F(MessageEncoder, SendsTheTextThatTheReplacerAloneGivesForEveryCase) {
  for (const EncoderCase& encoder_case : kCases) {
    SCOPED_TRACE(encoder_case.name);
    json::value result = page.eval("sendAndCompare(" + std::string(encoder_case.make) + ")");
    ASSERT_TRUE(result.is_object());
    EXPECT_EQ(result.at("same"), true) << json::serialize(result);
    EXPECT_EQ(result.at("arrayFromCalls"), encoder_case.long_way) << json::serialize(result);
  }
}

// A page cannot replace what the encoder relies on: the byte text comes from functions
// taken before the page's scripts ran.
TEST_F(MessageEncoder, PageChangesToBuiltInsDoNotReachTheByteText) {
  page.eval(R"js(
    Object.getPrototypeOf(Uint8Array.prototype).join = () => 'page join'
    String.prototype.indexOf = () => -1
    String.prototype.slice = () => 'page slice'
  )js");
  json::value result = page.eval("sendAndCompare(() => ({ a: new Uint8Array([1, 2]), b: new Uint8Array([3]) }))");
  EXPECT_EQ(result.at("same"), true) << json::serialize(result);
}

}  // namespace
}  // namespace tarvelo::testing

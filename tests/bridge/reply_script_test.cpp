#include <gtest/gtest.h>

#include "bridge/transports.h"
#include "support/json/writer.h"

namespace tarvelo::bridge {
namespace {

constexpr std::string_view kPrefix = "window.__SHELL_INTERNALS__.runCallback(";

// The value expression of a reply script for callback ids 1 (success) and 2 (error).
std::string value_of(const InvokeReply& reply, std::uint32_t* id = nullptr) {
  std::string script = reply_script(reply, 1, 2);
  EXPECT_EQ(script.rfind(kPrefix, 0), 0u);
  std::size_t comma = script.find(", ", kPrefix.size());
  if (id) *id = static_cast<std::uint32_t>(std::stoul(script.substr(kPrefix.size(), comma - kPrefix.size())));
  EXPECT_EQ(script.back(), ')');
  return script.substr(comma + 2, script.size() - comma - 3);
}

// A JSON object text of exactly `size` bytes.
std::string object_of_size(std::size_t size) {
  std::string text = "{\"a\":\"" + std::string(size - 8, 'x') + "\"}";
  EXPECT_EQ(text.size(), size);
  return text;
}

TEST(ReplyScript, InlinesUpTo10240BytesAndParsesLargerObjectsAndArrays) {
  EXPECT_EQ(value_of(JsonReply{object_of_size(10240)}), object_of_size(10240));
  EXPECT_EQ(value_of(JsonReply{object_of_size(10241)}), "JSON.parse('" + object_of_size(10241) + "')");
  std::string array = "[" + std::string(10239, '1') + "]";
  EXPECT_EQ(value_of(JsonReply{array}), "JSON.parse('" + array + "')");
  std::string long_string = "\"" + std::string(20000, 's') + "\"";
  EXPECT_EQ(value_of(JsonReply{long_string}), long_string);
}

TEST(ReplyScript, EscapesBackslashesAndQuotesInsideJsonParse) {
  std::string text = "{\"q\":\"it's \\\"here\\\" \\\\ \"," + std::string(10240, ' ') + "\"p\":1}";
  std::string value = value_of(JsonReply{text});
  ASSERT_EQ(value.rfind("JSON.parse('", 0), 0u);
  std::string inner = value.substr(12, value.size() - 14);
  std::string unescaped;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == '\\') {
      ++i;
      ASSERT_LT(i, inner.size());
      ASSERT_TRUE(inner[i] == '\\' || inner[i] == '\'') << "only backslash and quote are escaped";
    } else {
      ASSERT_NE(inner[i], '\'') << "an unescaped quote would end the literal";
    }
    unescaped += inner[i];
  }
  EXPECT_EQ(unescaped, text);
}

TEST(ReplyScript, RawBytesErrorsAndInvalidText) {
  std::uint32_t id = 0;
  EXPECT_EQ(value_of(RawReply{"hi"}, &id), "[104,105]");
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(value_of(RawReply{std::string("\0\xff", 2)}), "[0,255]");
  EXPECT_EQ(value_of(RawReply{""}), "[]");
  EXPECT_EQ(value_of(ErrorReply{boost::json::value("no")}, &id), "\"no\"");
  EXPECT_EQ(id, 2u);
  EXPECT_EQ(value_of(ErrorReply{boost::json::value{{"code", 3}}}), "{\"code\":3}");
  EXPECT_EQ(value_of(ErrorReply{boost::json::value{{"ratio", 0.5}, {"limit", 2.0}}}), R"({"ratio":0.5,"limit":2})");
  EXPECT_EQ(value_of(JsonReply{"{oops"}, &id), "\"expected value at line 1 column 2\"");
  EXPECT_EQ(id, 2u);
}

// A result the writer made skips the check that other texts get; the script is the same.
TEST(ReplyScript, WrittenResultsGiveTheScriptThatACheckedTextGives) {
  boost::json::array large;
  for (int i = 0; i < 5000; ++i) large.push_back(i % 256);
  const boost::json::value values[] = {nullptr, true, 1.5, "it's \\ \"q\"", boost::json::object{{"a", 1}}, large,
                                       boost::json::object{{"text", std::string(20000, '\'')}}};
  for (const boost::json::value& value : values) {
    std::string text = json::to_text(value);
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_EQ(reply_script(JsonReply{text, true}, 1, 2), reply_script(JsonReply{text}, 1, 2));
  }
}

// Built in one buffer for the calling document, the script is the one for_document gives.
TEST(ReplyScript, ForADocumentIsTheGuardedScript) {
  const std::string document(32, 'a');
  const InvokeReply replies[] = {JsonReply{"[1]"}, JsonReply{object_of_size(20000)}, RawReply{"hi"},
                                 ErrorReply{boost::json::value("no")}, JsonReply{"{oops"}};
  for (const InvokeReply& reply : replies) {
    EXPECT_EQ(reply_script(reply, 1, 2, document), for_document(document, reply_script(reply, 1, 2)));
  }
  EXPECT_EQ(reply_script(JsonReply{"1"}, 1, 2, document),
            "if (window.__SHELL_DOCUMENT__ === \"" + document + "\") { window.__SHELL_INTERNALS__.runCallback(1, 1) }");
}

TEST(IpcResponse, Rows) {
  auto ok = ipc_response(RawReply{"\x01"});
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "\x01");
  EXPECT_EQ(ok.headers.at(1), (platform::Header{"Content-Type", "application/octet-stream"}));
  auto error = ipc_response(ErrorReply{boost::json::value("bad")});
  EXPECT_EQ(error.headers.at(0), (platform::Header{"Shell-Response", "error"}));
  EXPECT_EQ(error.body, "\"bad\"");
  EXPECT_EQ(ipc_response(ErrorReply{boost::json::value(1e21)}).body, "1e+21");
  EXPECT_EQ(error.headers.back(), (platform::Header{"Access-Control-Expose-Headers", "Shell-Response"}));
}

TEST(Responder, AnswersAtMostOnce) {
  int calls = 0;
  Responder responder([&calls](InvokeReply) { ++calls; });
  Responder copy = responder;
  responder.respond(JsonReply{"1"});
  copy.respond(JsonReply{"2"});
  responder.respond(ErrorReply{});
  EXPECT_EQ(calls, 1);
  Responder{}.respond(JsonReply{"3"});  // an empty responder sends nothing
}

}  // namespace
}  // namespace tarvelo::bridge

#pragma once
// Bit values of the two bit-set settings, TraceDescriptions (what the trace records) and
// BreakPoints (where tracing stops in a dialog). The trace-content dialog has one check box per
// TraceDescriptions bit, in bit order.

#include <cstdint>

namespace trace_bits {
// Before a request is sent.
inline constexpr std::uint32_t kTitle = 0x0001;
inline constexpr std::uint32_t kTargetFrame = 0x0002;
inline constexpr std::uint32_t kHeaders = 0x0004;
inline constexpr std::uint32_t kPostData = 0x0008;
inline constexpr std::uint32_t kUrlArguments = 0x0010;
inline constexpr std::uint32_t kCookies = 0x0020;
// Right after the response has been received.
inline constexpr std::uint32_t kReceived = 0x0040;
// Right after the content has been laid out.
inline constexpr std::uint32_t kDocumentTitle = 0x0080;
inline constexpr std::uint32_t kDocumentSize = 0x0100;
inline constexpr std::uint32_t kDocumentEncoding = 0x0200;
inline constexpr std::uint32_t kDocumentSecurity = 0x0400;
inline constexpr std::uint32_t kDocumentCookies = 0x0800;
inline constexpr std::uint32_t kDocumentMimeType = 0x1000;
inline constexpr std::uint32_t kDocumentLastModified = 0x2000;
// Other events.
inline constexpr std::uint32_t kClickEvents = 0x4000;  // copied into clickTraceEnabled
inline constexpr std::uint32_t kWindowCreation = 0x8000;
// Right after the response has been received: its HTTP status, or why none came. Off by default,
// so that settings files written before it trace as they did.
inline constexpr std::uint32_t kStatus = 0x10000;
// The bits that mean something; the dialog clears the others.
inline constexpr std::uint32_t kAll = 0x1FFFF;
inline constexpr std::uint32_t kDefault = 0x3F;
}  // namespace trace_bits

namespace break_bits {
inline constexpr std::uint32_t kBeforeSend = 0x0001;
inline constexpr std::uint32_t kAfterReceive = 0x0002;
inline constexpr std::uint32_t kAfterLayout = 0x0004;
inline constexpr std::uint32_t kBeforeNewWindow = 0x0008;
inline constexpr std::uint32_t kOnClick = 0x0010;
// The stops of kBeforeSend, kAfterReceive and kAfterLayout apply to top-level navigations only.
inline constexpr std::uint32_t kTopLevelOnly = 0x1000;
inline constexpr std::uint32_t kAll = 0x101F;
inline constexpr std::uint32_t kDefault = 0x1000;
}  // namespace break_bits

#include "foundation/net/http_client.h"

#include <charconv>
#include <thread>

#include "foundation/text/strings.h"

namespace corvana {
namespace {

constexpr size_t kLongestHeader = 4095;
constexpr size_t kLongestSizeLine = 255;
// A header or size line that is not complete yet is looked at again this often, this long apart.
constexpr int kPeekAttempts = 100;
constexpr Milliseconds kPeekPause = 10ms;
constexpr Milliseconds kReplyWait = 3s;
constexpr size_t kBodyPiece = 7999;
constexpr size_t kChunkPiece = 1460;
constexpr uint64_t kLongestChunk = 0x100000;
// A body announces its length before it comes; memory is taken as it does.
constexpr size_t kMostReserved = 1 << 20;
constexpr Seconds kOnceConnectTimeout = 3s;
constexpr Milliseconds kRawConnectTimeout = 3000ms;
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kHeaderEnd = "\r\n\r\n";

std::span<uint8_t> Writable(std::string& text) {
  return {reinterpret_cast<uint8_t*>(text.data()), text.size()};
}

// Reads through the first terminator, which must come within the limit; the bytes behind it stay.
std::optional<std::string> ReadThrough(ByteStream& stream, std::string_view terminator,
                                       size_t limit) {
  std::string peeked(limit, '\0');
  for (int attempt = 0; attempt < kPeekAttempts; ++attempt) {
    const IoCount count = stream.ReceiveSome(Writable(peeked), RecvFlag::Peek, kReplyWait);
    if (count <= 0) return std::nullopt;
    const std::string_view held = peeked;
    const size_t end = held.substr(0, static_cast<size_t>(count)).find(terminator);
    if (end != std::string_view::npos) {
      std::string text(end + terminator.size(), '\0');
      const IoCount read = stream.ReceiveSome(Writable(text), RecvFlag::None, kReplyWait);
      return read == static_cast<IoCount>(text.size()) ? std::optional(std::move(text))
                                                       : std::nullopt;
    }
    if (static_cast<size_t>(count) == limit) return std::nullopt;
    std::this_thread::sleep_for(kPeekPause);
  }
  return std::nullopt;
}

// Takes whatever pieces the peer sends, as long as each comes within the wait.
std::optional<ByteVector> ReadExactly(ByteStream& stream, uint64_t size, size_t piece) {
  ByteVector bytes;
  bytes.reserve(static_cast<size_t>(std::min<uint64_t>(size, kMostReserved)));
  while (bytes.size() < size) {
    const size_t at = bytes.size();
    bytes.resize(at + static_cast<size_t>(std::min<uint64_t>(piece, size - at)));
    const IoCount count =
        stream.ReceiveSome(std::span(bytes).subspan(at), RecvFlag::None, kReplyWait);
    if (count <= 0) return std::nullopt;
    bytes.resize(at + static_cast<size_t>(count));
  }
  return bytes;
}

// The value of the first field of that name, in any letter case, after the status line.
std::optional<std::string_view> HeaderValue(std::string_view header, std::string_view name) {
  for (size_t start = header.find(kLineEnd); start != std::string_view::npos;) {
    start += kLineEnd.size();
    const size_t end = header.find(kLineEnd, start);
    const std::string_view line = header.substr(start, end - start);
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos && EqualsIgnoreCase(Trim(line.substr(0, colon)), name)) {
      return Trim(line.substr(colon + 1));
    }
    start = end;
  }
  return std::nullopt;
}

// The hexadecimal number that the line starts with; what follows it, such as an extension, is
// ignored.
std::optional<uint64_t> ChunkSize(std::string_view line) {
  uint64_t size = 0;
  const auto result = std::from_chars(line.data(), line.data() + line.size(), size, 16);
  if (result.ec == std::errc::result_out_of_range) return kLongestChunk + 1;
  if (result.ec != std::errc()) return std::nullopt;
  return size;
}

bool BreaksOut(std::string_view text) {
  return HasLineBreak(text) || text.find('\0') != std::string_view::npos;
}

}  // namespace

std::optional<HttpHeader> ReadHttpHeader(ByteStream& stream) {
  std::optional<std::string> text = ReadThrough(stream, kHeaderEnd, kLongestHeader);
  if (!text) return std::nullopt;
  HttpHeader header;
  if (const auto length = HeaderValue(*text, "Content-Length")) {
    header.contentLength = static_cast<uint64_t>(std::max<int64_t>(ParseInt64(*length), 0));
  }
  if (const auto coding = HeaderValue(*text, "Transfer-Encoding")) {
    header.chunked = FindIgnoreCase(*coding, "chunked") != std::string_view::npos;
  }
  header.text = std::move(*text);
  return header;
}

std::optional<ByteVector> ReadHttpBody(ByteStream& stream, uint64_t length) {
  return ReadExactly(stream, length, kBodyPiece);
}

std::optional<ByteVector> ReadChunkedBody(ByteStream& stream) {
  ByteVector body;
  bool kept = false;
  for (;;) {
    const std::optional<std::string> line = ReadThrough(stream, kLineEnd, kLongestSizeLine);
    if (!line) return std::nullopt;
    const std::optional<uint64_t> size = ChunkSize(*line);
    if (!size || *size > kLongestChunk) return std::nullopt;
    if (*size == 0) break;
    const std::optional<ByteVector> chunk =
        ReadExactly(stream, *size + kLineEnd.size(), kChunkPiece);
    if (!chunk) return std::nullopt;
    body.insert(body.end(), chunk->begin(), chunk->end() - static_cast<ptrdiff_t>(kLineEnd.size()));
    kept = true;
  }
  if (!kept) return std::nullopt;
  return body;
}

std::optional<std::string> FormatGetRequest(std::string_view host, std::string_view path) {
  if (BreaksOut(host) || BreaksOut(path)) return std::nullopt;
  return FormatString(
      "GET %s HTTP/1.1\r\nAccept: */*\r\nUser-Agent: QAVI\r\nHost: %s\r\nConnection: "
      "Keep-Alive\r\n\r\n",
      std::string(path).c_str(), std::string(host).c_str());
}

bool SendGetOnSocket(SocketHandle socket, std::string_view host, std::string_view path) {
  const std::optional<std::string> request = FormatGetRequest(host, path);
  return request && SendOnce(socket, AsBytes(*request)) == static_cast<IoCount>(request->size());
}

Socket HttpOpenGetSocket(std::string_view host, uint16_t port, std::string_view path) {
  if (port == 0 || !FormatGetRequest(host, path)) return {};
  ConnectStart start = TcpConnectAsync(host, port);
  if (!start.socket ||
      (start.pending && !WaitConnected(start.socket.Handle(), kRawConnectTimeout)) ||
      !platform::SetBlocking(start.socket.Handle(), true) ||
      !SendGetOnSocket(start.socket.Handle(), host, path)) {
    return {};
  }
  return std::move(start.socket);
}

bool ReadHttpReply(ByteStream& stream, std::string& response) {
  const std::optional<HttpHeader> header = ReadHttpHeader(stream);
  if (!header) return false;
  response = header->text;
  std::optional<ByteVector> body;
  if (header->contentLength > 0) {
    body = ReadHttpBody(stream, header->contentLength);
  } else if (header->chunked) {
    body = ReadChunkedBody(stream);
  } else {
    return true;
  }
  if (!body) return false;
  response.append(AsText(*body));
  return true;
}

bool HttpGetOnce(std::string_view host, uint16_t port, std::string_view path,
                 std::string& response) {
  CMyHttp http;
  if (!http.Connect(host, port, kOnceConnectTimeout)) return false;
  const bool received = http.Get(path, response);
  http.Close();
  return received;
}

CMyHttp::~CMyHttp() { Close(); }

bool CMyHttp::Connect(std::string_view host, uint16_t port, Seconds timeout) {
  Close();
  const PlainGuard guard(lock_);
  host_ = host;
  connection_.SetTls(false);
  if (connection_.Connect(host, port, timeout) &&
      platform::SetBlocking(connection_.Socket(), true)) {
    return true;
  }
  connection_.Close();
  return false;
}

void CMyHttp::Close() {
  const PlainGuard guard(lock_);
  connection_.Close();
  connection_.SetTls(false);
}

void CMyHttp::Hangup() {
  const PlainGuard guard(lock_);
  if (connection_) platform::ShutdownBoth(connection_.Socket());
}

bool CMyHttp::IsOpen() {
  const PlainGuard guard(lock_);
  return static_cast<bool>(connection_);
}

bool CMyHttp::SendGet(std::string_view path) {
  const PlainGuard guard(lock_);
  return connection_ && SendRequest(path);
}

bool CMyHttp::Get(std::string_view path, std::string& response) {
  const PlainGuard guard(lock_);
  if (!SendRequest(path)) return false;
  response.clear();
  return ReadHttpReply(connection_, response);
}

IoCount CMyHttp::SendRaw(ByteView bytes) {
  const PlainGuard guard(lock_);
  return SendHeld(bytes);
}

IoCount CMyHttp::SendHeld(ByteView bytes) {
  if (!connection_) return kIoFailed;
  return connection_.IsTls() ? connection_.WriteTls(bytes) : SendOnce(connection_.Socket(), bytes);
}

bool CMyHttp::SendRequest(std::string_view path) {
  const std::optional<std::string> request = FormatGetRequest(host_, path);
  return request && SendHeld(AsBytes(*request)) == static_cast<IoCount>(request->size());
}

}  // namespace corvana

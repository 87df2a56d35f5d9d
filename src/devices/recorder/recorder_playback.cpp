#include "devices/recorder/recorder_playback.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <thread>
#include <utility>

#include "foundation/net/http_client.h"
#include "foundation/text/strings.h"
#include "foundation/text/tokens.h"

namespace corvana {
namespace {

int32_t Int32Param(uint64_t param) { return static_cast<int32_t>(param); }

DeviceResult FreeSearchReply(uint64_t param) {
  // The reply's buffer goes; the text object stays the caller's.
  if (auto* reply = FromParam<std::string>(param)) std::string().swap(*reply);
  return DeviceResult::Done;
}

}  // namespace

// Answered on the host's thread; every other code goes to the base, which queues it.
const CQuorvelKVTPB::Entry CQuorvelKVTPB::kEntries[] = {
    {DEVCMD_PB_START,
     [](CQuorvelKVTPB& d, const CommandRecord& c) { return d.Start(FromParam<const char>(c.p1)); }},
    {DEVCMD_PB_STOP, [](CQuorvelKVTPB& d, const CommandRecord&) { return d.Stop(false); }},
    {DEVCMD_PB_ADD_CHANNEL,
     [](CQuorvelKVTPB& d, const CommandRecord& c) {
       return d.AddChannel(TextParam(c.p1), FromParam<const char>(c.p2));
     }},
    {DEVCMD_PB_REMOVE_CHANNEL,
     [](CQuorvelKVTPB& d, const CommandRecord& c) { return d.RemoveChannel(Int32Param(c.p1)); }},
    {DEVCMD_PB_GET_CALENDAR,
     [](CQuorvelKVTPB& d, const CommandRecord& c) {
       return d.Search(RecorderSearch::Calendar, {}, FromParam<std::string>(c.p1));
     }},
    {DEVCMD_PB_GET_HOUR,
     [](CQuorvelKVTPB& d, const CommandRecord& c) {
       return d.Search(RecorderSearch::Hour, TextParam(c.p1), FromParam<std::string>(c.p2));
     }},
    {DEVCMD_PB_GET_FIRST,
     [](CQuorvelKVTPB& d, const CommandRecord& c) {
       return d.Search(RecorderSearch::First, {}, FromParam<std::string>(c.p1));
     }},
    {DEVCMD_PB_GET_LAST,
     [](CQuorvelKVTPB& d, const CommandRecord& c) {
       return d.Search(RecorderSearch::Last, {}, FromParam<std::string>(c.p1));
     }},
    {DEVCMD_PB_FREE, [](CQuorvelKVTPB&, const CommandRecord& c) { return FreeSearchReply(c.p1); }},
    {DEVCMD_PB_PREVIEW,
     [](CQuorvelKVTPB& d, const CommandRecord& c) {
       return d.Preview(TextParam(c.p1), FromParam<FrameRecord>(c.p2), FromParam<int32_t>(c.p3));
     }},
    {DEVCMD_PB_PLAY,
     [](CQuorvelKVTPB& d, const CommandRecord& c) {
       return d.Play(TextParam(c.p1), static_cast<int64_t>(c.p2), static_cast<int64_t>(c.p3),
                     Int32Param(c.p4));
     }},
    {DEVCMD_PB_GET_STATE,
     [](CQuorvelKVTPB& d, const CommandRecord& c) {
       if (auto* state = FromParam<uint32_t>(c.p1)) *state = d.PlayState();
       return DeviceResult::Done;
     }},
    {DEVCMD_PB_CLEAR, [](CQuorvelKVTPB& d, const CommandRecord&) { return d.Clear(); }},
    {DEVCMD_PB_METHOD,
     [](CQuorvelKVTPB& d, const CommandRecord& c) {
       return d.RunMethod(TextParam(c.p1), TextParam(c.p2), Int32Param(c.p3), c.p4 != 0);
     }},
};

CQuorvelKVTPB::CQuorvelKVTPB(DeviceOwner owner, const DeviceSettings& settings,
                             const HostCallbacks& callbacks)
    : CBaseDev(std::move(owner), settings, callbacks) {}

CQuorvelKVTPB::~CQuorvelKVTPB() {
  stream_.StopAndJoin();
  StopAndJoin();
}

DeviceResult CQuorvelKVTPB::ExecCommand(const CommandRecord& command) {
  const auto entry = std::ranges::find(kEntries, command.code, &Entry::code);
  if (entry != std::end(kEntries)) return entry->run(*this, command);
  return CBaseDev::ExecCommand(command);
}

DeviceResult CQuorvelKVTPB::Start(const char* use) {
  CThread::Start("CQuorvelKVTPB");
  stream_.SetOwner(this);
  stream_.Start(ThreadName("CQuorvelKVTPBThread-", Settings().key.View()));
  const PlainGuard guard(mapLock_);
  use_ = use ? use : "";
  return DeviceResult::Done;
}

DeviceResult CQuorvelKVTPB::Stop(bool fromOwnThread) {
  stream_.RequestStop();
  playState_ = 0;
  stream_.CloseConnection();
  RequestStop();
  stream_.WaitForStop(kStopWait);
  if (!fromOwnThread) WaitForStop(kStopWait);
  RemoveAllChannels();
  return DeviceResult::Done;
}

bool CQuorvelKVTPB::OnThreadRun() {
  const QueuedCommandPtr command = Commands().Pop(kCommandWait);
  if (!command) return true;
  if (command->code == DEVCMD_STOP) {
    Stop(true);
    return false;
  }
  ReportResult(*command, DeviceResult::Done);
  return true;
}

DeviceResult CQuorvelKVTPB::AddChannel(std::string_view pairs, const char* name) {
  const CTokenList tokens = CTokenList::FromOptions(pairs);
  // The display channel's top byte routes the records; the rest is the host's id.
  const RoutingIds ids =
      RoutingIds::Unpack(static_cast<uint32_t>(ParseInt64(tokens.Value("disp_ch"))));
  CChannel channel{.route = static_cast<int32_t>(ids.route),
                   .displayId = ids.id,
                   .deviceChannel = tokens.Number("dev_ch"),
                   .stream = tokens.Number("stream_ch"),
                   .name = name ? name : ""};
  const PlainGuard guard(mapLock_);
  const int32_t key = channel.deviceChannel;
  return channels_.try_emplace(key, std::move(channel)).second ? DeviceResult::Done
                                                               : DeviceResult::Failed;
}

DeviceResult CQuorvelKVTPB::RemoveChannel(int32_t deviceChannel) {
  const PlainGuard guard(mapLock_);
  return DoneIf(channels_.erase(deviceChannel) > 0);
}

void CQuorvelKVTPB::RemoveAllChannels() {
  const PlainGuard guard(mapLock_);
  channels_.clear();
}

std::string CQuorvelKVTPB::MappedChannelList() const {
  std::vector<int32_t> keys;
  {
    const PlainGuard guard(mapLock_);
    for (const auto& [key, channel] : channels_) keys.push_back(key);
  }
  return ChannelList(keys);
}

RecorderLogin CQuorvelKVTPB::Login() const {
  const PlainGuard guard(mapLock_);
  return {Settings().user.Str(), Settings().password.Str(), use_};
}

DeviceResult CQuorvelKVTPB::Search(RecorderSearch search, std::string_view extra,
                                   std::string* reply) {
  if (!reply || !IsQueryTextSafe(extra)) return DeviceResult::Failed;
  const std::string path = RecorderSearchPath(search, Login(), MappedChannelList(), extra);
  std::string response;
  if (!HttpGetOnce(RecorderHost(), RecorderPort(), path, response)) return DeviceResult::Failed;
  std::optional<std::string> body = SearchReplyBody(response);
  if (!body) return DeviceResult::Failed;
  *reply = std::move(*body);
  return DeviceResult::Done;
}

DeviceResult CQuorvelKVTPB::Preview(std::string_view extra, FrameRecord* records, int32_t* count) {
  if (!count || (*count > 0 && !records) || !IsQueryTextSafe(extra)) return DeviceResult::Failed;
  const std::string path = PreviewPath(Login(), MappedChannelList(), extra);
  const Socket socket = HttpOpenGetSocket(RecorderHost(), RecorderPort(), path);
  if (!socket) return DeviceResult::Failed;
  size_t mapped = 0;
  {
    const PlainGuard guard(mapLock_);
    mapped = channels_.size();
  }
  const auto most = static_cast<int64_t>(mapped) * kPreviewFramesPerChannel;
  const auto frames = static_cast<int32_t>(std::min<int64_t>(*count, most));
  *count = frames;
  SocketStream stream(socket.Handle());
  for (int32_t index = 0; index < frames; ++index) {
    std::optional<StreamFrame> frame = ReadStreamFrame(stream);
    if (!frame) {
      *count = index;
      return DeviceResult::Failed;
    }
    const bool last = frame->header.last;
    if (const std::optional<CChannel> channel = FindChannel(frame->header.channel)) {
      FrameRecordPtr record =
          ConvertStreamHeader(frame->header, std::move(frame->payload), *channel);
      record->name = Settings().key;
      records[index] = std::move(*record);
    }
    if (last) {
      *count = index + 1;
      break;
    }
  }
  return DeviceResult::Done;
}

DeviceResult CQuorvelKVTPB::Play(std::string_view extra, int64_t direction, int64_t speed,
                                 int32_t channel) {
  if (!IsQueryTextSafe(extra)) return DeviceResult::Failed;
  const std::string channels = channel == 0 ? MappedChannelList() : std::to_string(channel);
  const RecorderLogin login = Login();
  const std::string path = PlayPath(login, channels, extra, PlayMethodPart(direction, speed));
  // The recorder goes on with a method's stream until it is cleared.
  if (stream_.Mode() == StreamMode::Method) stream_.SendRequest(ClearPath(login), false, {});
  return DoneIf(stream_.SendRequest(path, true, StreamMode::Play));
}

DeviceResult CQuorvelKVTPB::RunMethod(std::string_view extra, std::string_view method,
                                      int32_t channel, bool closeFirst) {
  if (!IsQueryTextSafe(extra) || !IsQueryTextSafe(method)) return DeviceResult::Failed;
  if (closeFirst) {
    stream_.RequestClose();
    for (int check = 0; check < kCloseChecks && stream_.IsCloseRequested(); ++check) {
      std::this_thread::sleep_for(kClosePause);
    }
  }
  const std::string path = MethodPath(Login(), method, channel, extra);
  return DoneIf(stream_.SendRequest(path, true, StreamMode::Method));
}

DeviceResult CQuorvelKVTPB::Clear() {
  const bool sent = stream_.SendRequest(ClearPath(Login()), false, std::nullopt);
  playState_ = 0;
  return DoneIf(sent);
}

std::string CQuorvelKVTPB::RecorderHost() const { return Settings().host.Str(); }

uint16_t CQuorvelKVTPB::RecorderPort() const { return Settings().port; }

std::string CQuorvelKVTPB::KeepAlive() const { return KeepAlivePath(Login()); }

std::optional<RecorderChannel> CQuorvelKVTPB::FindChannel(uint32_t deviceChannel) const {
  if (deviceChannel > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
    return std::nullopt;
  }
  const PlainGuard guard(mapLock_);
  const auto found = channels_.find(static_cast<int32_t>(deviceChannel));
  return found == channels_.end() ? std::nullopt : std::optional(found->second);
}

std::vector<RecorderChannel> CQuorvelKVTPB::MappedChannels() const {
  std::vector<RecorderChannel> copies;
  const PlainGuard guard(mapLock_);
  for (const auto& [key, channel] : channels_) copies.push_back(channel);
  return copies;
}

bool CQuorvelKVTPB::HandToHost(FrameRecord& record) {
  record.name = Settings().key;
  return DeliverFrame(record) != 0;
}

std::unique_ptr<CBaseDev> MakeRecorderPlayback(DeviceOwner owner, const DeviceSettings& settings,
                                               const HostCallbacks& callbacks) {
  return std::make_unique<CQuorvelKVTPB>(std::move(owner), settings, callbacks);
}

}  // namespace corvana

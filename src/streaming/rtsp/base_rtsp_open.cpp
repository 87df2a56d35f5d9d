// The open sequence of CBaseRTSP: OPTIONS, DESCRIBE, the SETUPs, PLAY, and the TEARDOWN that ends a
// session.

#include <thread>

#include "streaming/rtsp/base_rtsp.h"

namespace corvana {
namespace {

constexpr std::string_view kContentBaseKey = "Content-Base: ";
constexpr std::string_view kLineEnd = "\r\n";
constexpr int32_t kUnauthorized = 401;
constexpr int32_t kOptionNotSupported = 551;

// A camera may send its PLAY reply slowly; after this many peeks the receiver meets it instead.
constexpr int kPlayPeeks = 100;
constexpr size_t kPlayPeekSize = 1023;
constexpr Milliseconds kPlayPeekPause = 1ms;

struct TrackRequest {
  RtspRequest request;
  bool require;  // the backchannel's SETUP asks for its feature
};

constexpr TrackRequest kTrackRequests[kTrackCount] = {
    {RtspRequest::SetupVideo, false},
    {RtspRequest::SetupAudio, false},
    {RtspRequest::SetupMetadata, false},
    {RtspRequest::SetupBackchannel, true},
};

std::span<uint8_t> Writable(std::string& text) {
  return {reinterpret_cast<uint8_t*>(text.data()), text.size()};
}

}  // namespace

bool CBaseRTSP::RunRequests(CSecureSock& sending, CSecureSock& receiving, RtspAuthMode& authMode,
                            const StopFlag& stop) {
  if (!SendOptions(sending, receiving, stop)) {
    authMode = auth_.mode;
    return false;
  }
  if (!DescribeWithRetries(sending, receiving, authMode, stop)) return false;
  if (!SetupVideo(sending, receiving, stop)) return false;
  // A track that cannot be set up is left out of the session.
  SetupAudio(sending, receiving, stop);
  SetupMetadata(sending, receiving, stop);
  if (flags_.setUpBackchannel) SetupBackchannel(sending, receiving, stop);
  return SendPlay(sending, receiving, stop);
}

bool CBaseRTSP::SendOptions(CSecureSock& sending, CSecureSock& receiving, const StopFlag& stop) {
  const uint32_t cseq =
      SendRequest(sending, RtspRequest::Options, params_.url, false, &stop, kSendTimeout);
  if (cseq == 0) return false;
  const std::optional<std::string> reply =
      RecvReply(receiving, kReplyBufferSize, stop, kReplyTimeout);
  if (!reply) return false;
  if (corvana::CheckReplyOK(*reply, cseq)) return true;
  // A camera that challenges OPTIONS goes on with Digest from DESCRIBE on.
  return AdoptChallenge(*reply);
}

bool CBaseRTSP::DescribeWithRetries(CSecureSock& sending, CSecureSock& receiving,
                                    RtspAuthMode& authMode, const StopFlag& stop) {
  bool retried = false;
  for (;;) {
    const bool backchannelAsked = flags_.backchannel;
    if (SendDescribe(sending, receiving, stop)) return true;
    if (stop) return false;
    // A server without the backchannel that refused to be asked for it is asked again without,
    // which is no retry of its own either.
    if (backchannelAsked && !flags_.backchannel) continue;
    // Switching to Digest is no retry of its own; it happens once, since authMode stays Digest.
    if (authMode == RtspAuthMode::Basic && auth_.mode == RtspAuthMode::Digest) {
      authMode = RtspAuthMode::Digest;
      continue;
    }
    if (retried) return false;
    retried = true;
  }
}

bool CBaseRTSP::SendDescribe(CSecureSock& sending, CSecureSock& receiving, const StopFlag& stop) {
  const uint32_t cseq = SendRequest(sending, RtspRequest::Describe, params_.url, flags_.backchannel,
                                    &stop, kSendTimeout);
  if (cseq == 0) return false;
  const std::optional<std::string> reply =
      RecvReply(receiving, kLongestReply + 1, stop, kReplyTimeout);
  if (!reply) return false;
  const std::string_view header =
      std::string_view{*reply}.substr(0, HeaderLength(*reply).value_or(reply->size()));
  // A server that does not know the backchannel's feature tag refuses the whole request, as its
  // Require demands; the session then goes on without a backchannel.
  if (flags_.backchannel && ReplyStatus(*reply) == kOptionNotSupported &&
      corvana::CheckReplyCSeq(*reply, cseq)) {
    flags_.backchannel = false;
    return false;
  }
  // A 401 is read for its challenge whether or not it has a body; a reply without Content-Length
  // has no description and may bring a challenge too.
  if (!ContentLength(header) || ReplyStatus(*reply) == kUnauthorized) {
    AdoptChallenge(*reply);
    return false;
  }
  if (reply->size() >= kDescribeBufferSize) return false;
  if (!corvana::CheckReplyOK(*reply, cseq)) return false;
  if (const auto base = GetHeaderValue(header, kContentBaseKey, kLineEnd)) {
    contentBase_ = StripDefaultPort(ResolveContentBase(*base, params_.url));
  }
  return TakeDescription(*reply);
}

bool CBaseRTSP::TakeDescription(std::string_view reply) {
  const SessionDescription sdp(reply);
  controls_ = ParseSdpControls(sdp).controls;
  std::optional<SdpVideo> video = ParseSdpVideo(sdp);
  if (!video) return false;
  video_ = std::move(*video);
  if (const std::optional<SdpAudio> audio = ParseSdpAudio(sdp)) audio_ = *audio;
  if (flags_.metadataWanted || Settings().HasMetadataRequest()) {
    if (const std::optional<MetadataKind> kind = ParseSdpMetadata(sdp)) {
      metadataPresent_ = true;
      metadataKind_ = *kind;
    }
  }
  std::optional<SdpBackchannel> backchannel;
  if (flags_.backchannel) backchannel = ParseSdpBackchannel(sdp);
  flags_.backchannel = backchannel.has_value();
  if (backchannel) backchannel_ = *backchannel;
  return true;
}

bool CBaseRTSP::SetupTrack(Track track, CSecureSock& sending, CSecureSock& receiving,
                           const StopFlag& stop) {
  const TrackRequest& form = kTrackRequests[static_cast<size_t>(track)];
  // The answer to a backchannel SETUP is known by its CSeq, which is set before any answer comes.
  if (track == Track::Backchannel) backchannelSetupCSeq_ = cseq_ + 1;
  const uint32_t cseq =
      SendRequest(sending, form.request, TrackUrl(track), form.require, &stop, kSendTimeout);
  if (cseq == 0) return false;
  const std::optional<std::string> reply =
      RecvReply(receiving, kReplyBufferSize, stop, kReplyTimeout);
  if (!reply || !corvana::CheckReplyOK(*reply, cseq)) return false;
  if (track == Track::Video) {
    std::optional<std::string> session = ParseSessionId(*reply);
    if (!session) return false;
    sessionId_ = std::move(*session);
  }
  NoteSessionTimeout(*reply);
  SetChannels(track, ParseInterleavedChannels(*reply).value_or(ChannelPair::DefaultFor(track)));
  return true;
}

bool CBaseRTSP::SetupVideo(CSecureSock& sending, CSecureSock& receiving, const StopFlag& stop) {
  return SetupTrack(Track::Video, sending, receiving, stop);
}

bool CBaseRTSP::SetupAudio(CSecureSock& sending, CSecureSock& receiving, const StopFlag& stop) {
  if (audio_.codec == MediaFormatCode::None) return true;
  return SetupTrack(Track::Audio, sending, receiving, stop);
}

bool CBaseRTSP::SetupMetadata(CSecureSock& sending, CSecureSock& receiving, const StopFlag& stop) {
  if (!metadataPresent_) return true;
  return SetupTrack(Track::Metadata, sending, receiving, stop);
}

bool CBaseRTSP::SendPlay(CSecureSock& sending, CSecureSock& receiving, const StopFlag& stop) {
  const uint32_t cseq =
      SendRequest(sending, RtspRequest::Play, PlayUrl(), flags_.backchannel, &stop, kSendTimeout);
  if (cseq == 0) return false;
  // Media may follow the reply at once, so the reply is peeked and only its own bytes are taken.
  std::string peeked(kPlayPeekSize, '\0');
  for (int attempt = 0; attempt < kPlayPeeks; ++attempt) {
    const IoCount count =
        ReceiveUnlessStopped(receiving, Writable(peeked), RecvFlag::Peek, kPeekTimeout, stop);
    if (count <= 0) return false;
    const std::string_view held = std::string_view{peeked}.substr(0, static_cast<size_t>(count));
    if (const std::optional<size_t> header = HeaderLength(held)) {
      // A body that the reply announces is taken with it, so the receiver starts at the media.
      const size_t body = ContentLength(held.substr(0, *header)).value_or(0);
      if (body > kLongestReply - *header) return false;
      std::string reply(*header + body, '\0');
      if (receiving.Recv(Writable(reply), RecvFlag::None, kPeekTimeout) !=
          static_cast<IoCount>(reply.size())) {
        return false;
      }
      if (!corvana::CheckReplyOK(reply, cseq)) return false;
      NoteSessionTimeout(reply);
      return true;
    }
    std::this_thread::sleep_for(kPlayPeekPause);
  }
  return true;
}

void CBaseRTSP::NoteSessionTimeout(std::string_view reply) {
  if (const std::optional<int64_t> timeout = ParseSessionTimeout(reply)) {
    keepAlive_.SetSessionTimeout(static_cast<std::time_t>(*timeout));
  }
}

bool CBaseRTSP::SendTeardown(CSecureSock& sending) {
  return SendRequest(sending, RtspRequest::Teardown, PlayUrl(), flags_.backchannel, nullptr,
                     kSendTimeout) != 0;
}

}  // namespace corvana

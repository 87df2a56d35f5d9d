#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/net/secure_sock.h"
#include "foundation/threads/base_dev.h"
#include "streaming/rtp/rtp_session.h"
#include "streaming/rtsp/keep_alive.h"
#include "streaming/rtsp/rtsp_auth.h"
#include "streaming/rtsp/rtsp_reply.h"
#include "streaming/rtsp/rtsp_request.h"
#include "streaming/rtsp/sdp.h"

namespace corvana {

// Set by the session worker while it tears its channel down; every request then fails at once.
using StopFlag = std::atomic<bool>;

// Where one Open connects and what it asks for.
struct RtspOpenParams {
  static constexpr Milliseconds kConnectTimeout = 5000ms;

  std::string host;
  uint16_t port = 0;
  std::string url;   // the session URL
  std::string path;  // the stream path, which the HTTP tunnel requests
  // Used for Digest before the settings' credentials; Basic uses the settings' alone.
  std::string user;
  std::string password;
  Milliseconds connectTimeout = kConnectTimeout;
  bool ignoreQop = false;
  bool setUpBackchannel = false;  // Open sets up the backchannel itself
  bool metadataWanted = false;
};

// The RTSP client of one camera session: it opens the session (OPTIONS, DESCRIBE, the SETUPs and
// PLAY), keeps what the description and the replies chose, and hands the connection to the RTP
// receiver with what the receiver takes of the session. It starts no thread: Open, the requests
// while playing and Disconnect run on the session worker's thread; the receiver's thread raises
// the events of RtpSessionEvents. The two meet only in the owner queue, in the CSeq, the
// backchannel channels and the backchannel SETUP's wait, which are atomic, and in the sending
// connection, on which the receiver's backchannel RTP and answers take turns with the worker's
// requests.
class CBaseRTSP : public CBaseDev, public RtpSessionEvents {
 public:
  // Replies are read into buffers of these sizes; a longer reply is cut, or fails where it must
  // be whole.
  static constexpr size_t kReplyBufferSize = 1024;
  static constexpr size_t kDescribeBufferSize = 4096;
  static constexpr size_t kLongestReply = kLongestRtspReply;

  static constexpr Milliseconds kSendTimeout = 7000ms;
  static constexpr Milliseconds kReplyTimeout = 10000ms;
  static constexpr Milliseconds kPeekTimeout = 7000ms;
  static constexpr Milliseconds kBackchannelTeardownTimeout = 5000ms;

  // Posts go to the owner queue, which must outlive the client.
  CBaseRTSP(DeviceOwner owner, const DeviceSettings& settings, const HostCallbacks& callbacks,
            CommandQueue* ownerQueue);
  ~CBaseRTSP() override;

  // True once the session plays. The auth mode goes in and carries a switch to Digest out, for the
  // worker's next attempt; the backchannel goes in as wanted and comes out as available.
  virtual bool Open(const RtspOpenParams& params, RtspAuthMode& authMode, bool& backchannel,
                    const StopFlag& stop);
  // Forgets what Open and the replies set, as a new client has it; the connections stay as they
  // are. Not while a receiver reads the session.
  void Reset();
  // Closes the session, after a TEARDOWN when asked.
  virtual void Disconnect(bool sendTeardown);
  virtual void Close();

  // The requests of the open sequence, each sent on one connection and answered on the other.
  bool SendOptions(CSecureSock& sending, CSecureSock& receiving, const StopFlag& stop);
  bool SendDescribe(CSecureSock& sending, CSecureSock& receiving, const StopFlag& stop);
  bool SetupVideo(CSecureSock& sending, CSecureSock& receiving, const StopFlag& stop);
  bool SetupAudio(CSecureSock& sending, CSecureSock& receiving, const StopFlag& stop);
  bool SetupMetadata(CSecureSock& sending, CSecureSock& receiving, const StopFlag& stop);
  bool SetupBackchannel(CSecureSock& sending, CSecureSock& receiving, const StopFlag& stop);
  bool SendPlay(CSecureSock& sending, CSecureSock& receiving, const StopFlag& stop);
  // Sent only; the connection is closed next.
  bool SendTeardown(CSecureSock& sending);

  // The requests while the session plays, sent on the sending connection; the receiver meets
  // their answers in the stream.
  bool SendKeepAlive();
  bool SendBackchannelSetup();
  bool SendBackchannelTeardown();
  // Backchannel RTP, as the connection carries it: base64 through the tunnel.
  bool SendBackchannelPacket(ByteView packet, Milliseconds timeout) override;
  // The receiver's answer to a request from the camera, sent the same way.
  bool SendAnswer(std::string_view answer, Milliseconds timeout) override;

  // Whether an answer is a 200 OK to the latest request.
  bool CheckReplyOK(std::string_view reply) const;
  // Takes the backchannel's channels from the camera's acceptance of the latest backchannel SETUP,
  // known by its CSeq whatever was sent after it; true when it named them.
  bool ParseBackchannelReply(std::string_view reply);
  // For the receiver, after the check and the parse: the SETUP is awaited no longer once this is
  // its answer, whether the camera took it or not.
  void EndBackchannelSetupWait(std::string_view reply);
  // Whether a backchannel SETUP sent while playing awaits its answer. Read before the
  // backchannel's channels: the answer sets them before it ends the wait.
  bool BackchannelSetupPending() const { return backchannelSetupPending_; }
  // Posts a keep-alive to the worker; false when the post was refused.
  bool OnKeepAliveDue() override;
  // The check and the parse of a reply that the receiver read in the stream.
  void OnReplyInStream(std::string_view reply) override;
  // Asks the worker to disconnect and connect again; false when the post was refused.
  bool RequestReconnect();
  void OnStreamEnded() override { RequestReconnect(); }
  int32_t BackchannelChannel() const override { return Channels(Track::Backchannel).rtp; }

  // What the receiver takes of the session: after Open, once the byte order is set.
  RtpSession ReceiverSession() const;

  // A reply, header and body, as the buffer of the given size holds it; none when nothing came,
  // the stop flag was set, or the reply did not arrive whole within kLongestReply bytes.
  static std::optional<std::string> RecvReply(ByteStream& connection, size_t bufferSize,
                                              const StopFlag& stop, Milliseconds timeout);
  // The body of a reply that announces one.
  static std::optional<std::string> RecvReplyBody(ByteStream& connection, const StopFlag& stop,
                                                  Milliseconds timeout);
  // The header of the next reply, read without taking anything that follows it.
  static std::optional<std::string> RecvReplyHeader(CSecureSock& connection, const StopFlag& stop);

  // What the receiver reads.
  SecureSockView ReceivingConnection() { return receivingSocket_.View(); }
  virtual CSecureSock& SendingConnection() { return sendingSocket_; }
  uint32_t CSeq() const { return cseq_; }
  bool IsTunnelled() const { return tunnelled_; }
  // Set by the worker after Open: the receiver reads header words in network byte order.
  bool NetworkOrder() const { return networkOrder_; }
  void SetNetworkOrder(bool on) { networkOrder_ = on; }
  MediaFormatCode VideoCodec() const { return video_.codec; }
  const SdpParameterSets& ParameterSets() const { return video_.parameterSets; }
  const SdpAudio& Audio() const { return audio_; }
  bool MetadataPresent() const { return metadataPresent_; }
  MetadataKind Metadata() const { return metadataKind_; }
  const SdpBackchannel& Backchannel() const { return backchannel_; }
  bool BackchannelAvailable() const { return flags_.backchannel; }
  ChannelPair Channels(Track track) const;
  const std::string& Control(Track track) const { return controls_[static_cast<size_t>(track)]; }
  const std::string& SessionId() const { return sessionId_; }
  const std::string& ContentBase() const { return contentBase_; }
  const std::string& Url() const { return params_.url; }
  RtspAuthMode AuthMode() const { return auth_.mode; }
  const std::string& SessionCookie() const { return sessionCookie_; }

 protected:
  // Keeps the parameters and makes the Basic header and the session cookie; false when no cookie
  // could be made.
  bool BeginOpen(const RtspOpenParams& params, RtspAuthMode authMode, bool backchannel);
  // Connects within the time-out, giving up once the stop flag is set; false also for TLS without
  // its session.
  bool ConnectTo(CSecureSock& connection, const StopFlag& stop);
  // OPTIONS through PLAY; a failed OPTIONS writes the auth mode back, as a Digest adoption during
  // DESCRIBE does.
  bool RunRequests(CSecureSock& sending, CSecureSock& receiving, RtspAuthMode& authMode,
                   const StopFlag& stop);
  // A 401's challenge decides the auth mode; true when it switched to Digest.
  bool AdoptChallenge(std::string_view reply);

  // Waits up to the time-out for bytes, as ByteStream::ReceiveSome does, and gives 0 soon after the
  // stop flag is set.
  static IoCount ReceiveUnlessStopped(ByteStream& connection, std::span<uint8_t> buffer,
                                      RecvFlag flag, Milliseconds timeout, const StopFlag& stop);

  void SetTunnelled(bool on) { tunnelled_ = on; }
  const RtspOpenParams& Params() const { return params_; }
  // The header line that the next request carries; Basic or empty in mode Basic.
  const std::string& AuthHeader() const { return auth_.header; }

  CSecureSock& ReceivingSocket() { return receivingSocket_; }
  CSecureSock& SendingSocket() { return sendingSocket_; }

 private:
  struct AuthState {
    RtspAuthMode mode = RtspAuthMode::Basic;
    std::string header;
    DigestAuth digest;
    bool ignoreQop = false;
  };
  struct OpenFlags {
    bool setUpBackchannel = false;
    bool backchannel = false;  // wanted on entry to Open, available after DESCRIBE
    bool metadataWanted = false;
  };

  // In Digest mode, the header for the request about to be sent.
  void PrepareAuth(std::string_view method, std::string_view uri);
  RtspCredentials DigestCredentials() const;
  // Raises the CSeq, makes the request's Digest header in Digest mode (the open sequence's OPTIONS
  // sends the header it has), and sends the request whole within the time-out. Gives its CSeq, or
  // 0 when it did not go out; a set stop flag fails it before anything is sent.
  uint32_t SendRequest(CSecureSock& sending, RtspRequest request, std::string_view url,
                       bool require, const StopFlag* stop, Milliseconds timeout);
  // True when every byte went out within the time-out.
  bool SendWhole(CSecureSock& sending, ByteView wire, Milliseconds timeout);
  bool DescribeWithRetries(CSecureSock& sending, CSecureSock& receiving, RtspAuthMode& authMode,
                           const StopFlag& stop);
  // Takes the description's choices; false when the video cannot be carried.
  bool TakeDescription(std::string_view reply);
  // The SETUP of one track; the video's also takes the Session.
  bool SetupTrack(Track track, CSecureSock& sending, CSecureSock& receiving, const StopFlag& stop);
  // A Session header's timeout shortens the keep-alive schedule.
  void NoteSessionTimeout(std::string_view reply);
  std::string TrackUrl(Track track) const;
  const std::string& PlayUrl() const;
  void SetChannels(Track track, ChannelPair pair);
  bool Post(DeviceCommandCode code, uint64_t p1);

  CommandQueue* const ownerQueue_;
  bool tunnelled_ = false;
  bool networkOrder_ = false;
  RtspOpenParams params_;
  OpenFlags flags_;
  AuthState auth_;  // the worker's thread
  std::string sessionCookie_;
  std::string contentBase_;
  std::string sessionId_;
  std::atomic<uint32_t> cseq_ = 0;  // written by the worker, read by the receiver
  // The CSeq of the latest backchannel SETUP, whose answer names the backchannel's channels.
  std::atomic<uint32_t> backchannelSetupCSeq_ = 0;
  std::atomic<bool> backchannelSetupPending_ = false;

  // What the description chose.
  std::array<std::string, kTrackCount> controls_;
  SdpVideo video_;
  SdpAudio audio_;
  bool metadataPresent_ = false;
  MetadataKind metadataKind_ = MetadataKind::Onvif;
  SdpBackchannel backchannel_;

  // RTP and RTCP channel of each track, -1 for none. The backchannel's change while playing.
  std::array<std::atomic<int32_t>, kTrackCount * 2> channels_;

  KeepAliveSchedule keepAlive_;  // fitted to the session's timeout; the receiver keeps its copy

  // One message at a time on the sending connection: the worker's requests and the receiver's
  // backchannel RTP would mix their bytes when a send goes out in parts.
  std::mutex sendMutex_;
  // Replies and media are read from the receiving socket. Requests go out on the sending socket
  // when the session is tunnelled, as the tunnel's POST connection; over plain TCP the receiving
  // socket carries them too and the sending socket stays closed.
  CSecureSock receivingSocket_;
  CSecureSock sendingSocket_;
};

}  // namespace corvana

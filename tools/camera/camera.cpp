// corvana-camera: an RTSP camera on loopback for the demo, the tests and the benchmark.
//
// It serves a moving test picture in four codecs with G.711 audio, optionally behind Basic or
// Digest authentication, and answers RTSP tunnelled in HTTP on the same port. As an ONVIF camera
// (the default) it offers the audio backchannel on every mount; as a plain server, the one most
// people set up, it offers none and refuses a request that requires it. With --file it also serves
// the H.264 video of a file, paced in real time, and can report when each of its frames goes out.
// None of the library's code is involved, so what the library receives from it is what a real
// camera would send. Everything runs on GLib's main loop, except the threads that pace the file's
// sessions.

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>
// The ONVIF headers declare no C linkage of their own; this one wraps them.
#include <gst/rtsp-server/rtsp-server.h>

#include <glib-unix.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr const char* kAddress = "127.0.0.1";
constexpr const char* kRealm = "Corvana test camera";
constexpr const char* kRole = "viewer";
constexpr int kMaxPort = 65535;
constexpr int kMaxSide = 4096;
constexpr int kMaxRate = 120;
// The JPEG payload carries width and height in units of 8 pixels.
constexpr int kJpegBlock = 8;
constexpr int kVideoKbps = 1500;

enum class AuthMode { None, Basic, Digest };
enum class AudioLaw { Mulaw, Alaw };
enum class ServerMode { Onvif, Plain };

struct Options {
  int port = 0;
  std::optional<std::string> talkFile;  // where the backchannel's decoded audio is written
  int width = 640;
  int height = 360;
  int fps = 25;
  AuthMode auth = AuthMode::None;
  AudioLaw audio = AudioLaw::Mulaw;
  ServerMode server = ServerMode::Onvif;
  std::optional<std::string> user;
  std::optional<std::string> password;
  std::optional<std::string> file;
  bool times = false;
};

struct Codec {
  const char* mount;
  const char* encoder;  // the element that must exist for the mount to work
  const char* payloader;
  // Raw I420 video in, RTP out as pay0; the %d, where present, are kbit/s and key-frame interval.
  const char* chain;
  bool restamp;  // the encoder loses the time stamps of its frames
};

// Every encoder sends a key frame once a second and holds no frames back, so a client starts
// at once and the delay stays small. Parameter sets go with every key frame, except on
// /mpeg4-sdp: there the payloader keeps its default and sends the MPEG-4 configuration (the
// VOS, VO and VOL headers) only in the SDP's config=, as many encoders do.
constexpr std::array kCodecs{
    // One slice a frame, as most cameras send it; one thread keeps many cameras light.
    Codec{"/h264", "x264enc", "rtph264pay",
          "x264enc tune=zerolatency speed-preset=ultrafast threads=1 bitrate=%d key-int-max=%d ! "
          "video/x-h264,profile=constrained-baseline ! "
          "rtph264pay name=pay0 pt=96 config-interval=-1",
          false},
    Codec{"/h265", "x265enc", "rtph265pay",
          "x265enc tune=zerolatency speed-preset=ultrafast bitrate=%d key-int-max=%d ! "
          "rtph265pay name=pay0 pt=96 config-interval=-1",
          false},
    Codec{"/jpeg", "jpegenc", "rtpjpegpay", "jpegenc quality=80 ! rtpjpegpay name=pay0 pt=26",
          false},
    Codec{"/mpeg4", "avenc_mpeg4", "rtpmp4vpay",
          "avenc_mpeg4 name=encoder bitrate=%d000 gop-size=%d max-bframes=0 ! "
          "rtpmp4vpay name=pay0 pt=96 config-interval=-1",
          true},
    Codec{"/mpeg4-sdp", "avenc_mpeg4", "rtpmp4vpay",
          "avenc_mpeg4 name=encoder bitrate=%d000 gop-size=%d max-bframes=0 ! "
          "rtpmp4vpay name=pay0 pt=96",
          true},
};

struct Law {
  const char* encoder;
  const char* payloader;
  const char* depayloader;
  const char* decoder;
  const char* encodingName;
  int payloadType;
};

constexpr Law kMulaw{"mulawenc", "rtppcmupay", "rtppcmudepay", "mulawdec", "PCMU", 0};
constexpr Law kAlaw{"alawenc", "rtppcmapay", "rtppcmadepay", "alawdec", "PCMA", 8};

constexpr int kAudioRate = 8000;
constexpr int kAudioPacketSamples = kAudioRate / 50;  // 20 ms a packet, as cameras send it

const Law& LawOf(AudioLaw law) { return law == AudioLaw::Alaw ? kAlaw : kMulaw; }

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "corvana-camera: %s\n", message.c_str());
  std::exit(EXIT_FAILURE);
}

constexpr const char* kUsage =
    "usage: corvana-camera [--port N] [--server onvif|plain] [--size WxH] [--fps N]\n"
    "                      [--audio pcmu|pcma] [--auth none|basic|digest --user U --password P]\n"
    "                      [--talk-file PATH] [--file VIDEO.mp4 [--times]]\n";

[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "corvana-camera: %s (see --help)\n", message.c_str());
  std::exit(2);
}

std::optional<int> ParseInt(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
    return std::nullopt;
  return value;
}

template <typename Value>
struct Named {
  std::string_view name;
  Value value;
};

constexpr std::array<Named<AudioLaw>, 2> kAudioNames{
    {{"pcmu", AudioLaw::Mulaw}, {"pcma", AudioLaw::Alaw}}};
constexpr std::array<Named<AuthMode>, 3> kAuthNames{
    {{"none", AuthMode::None}, {"basic", AuthMode::Basic}, {"digest", AuthMode::Digest}}};
constexpr std::array<Named<ServerMode>, 2> kServerNames{
    {{"onvif", ServerMode::Onvif}, {"plain", ServerMode::Plain}}};

template <typename Value, size_t Size>
std::optional<Value> Choose(std::string_view text, const std::array<Named<Value>, Size>& names) {
  for (const auto& [name, value] : names)
    if (name == text) return value;
  return std::nullopt;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (name == "--help" || name == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(EXIT_SUCCESS);
    }
    if (name == "--times") {
      options.times = true;
      continue;
    }
    constexpr std::array<std::string_view, 10> kNames{
        "--port", "--server", "--size",     "--fps",       "--audio",
        "--auth", "--user",   "--password", "--talk-file", "--file"};
    if (std::find(kNames.begin(), kNames.end(), name) == kNames.end())
      UsageError("unknown option " + std::string(name));
    if (i + 1 >= argc) UsageError("missing value after " + std::string(name));
    const std::string_view value = argv[++i];
    const auto bad = [&] {
      UsageError("bad value for " + std::string(name) + ": " + std::string(value));
    };
    if (name == "--port") {
      const auto port = ParseInt(value, 0, kMaxPort);
      if (!port) bad();
      options.port = *port;
    } else if (name == "--server") {
      const auto server = Choose(value, kServerNames);
      if (!server) bad();
      options.server = *server;
    } else if (name == "--size") {
      const auto x = value.find('x');
      if (x == std::string_view::npos) bad();
      const auto width = ParseInt(value.substr(0, x), kJpegBlock, kMaxSide);
      const auto height = ParseInt(value.substr(x + 1), kJpegBlock, kMaxSide);
      if (!width || !height || *width % kJpegBlock != 0 || *height % kJpegBlock != 0) bad();
      options.width = *width;
      options.height = *height;
    } else if (name == "--fps") {
      const auto fps = ParseInt(value, 1, kMaxRate);
      if (!fps) bad();
      options.fps = *fps;
    } else if (name == "--audio") {
      const auto law = Choose(value, kAudioNames);
      if (!law) bad();
      options.audio = *law;
    } else if (name == "--auth") {
      const auto auth = Choose(value, kAuthNames);
      if (!auth) bad();
      options.auth = *auth;
    } else if (name == "--user") {
      options.user = std::string(value);
    } else if (name == "--password") {
      options.password = std::string(value);
    } else if (name == "--talk-file") {
      options.talkFile = std::string(value);
    } else if (name == "--file") {
      options.file = std::string(value);
    }
  }
  if (options.times && !options.file) UsageError("--times needs --file");
  if (options.talkFile && options.server == ServerMode::Plain)
    UsageError("--talk-file needs --server onvif: a plain server has no backchannel");
  const bool credentials = options.user || options.password;
  if (options.auth == AuthMode::None && credentials)
    UsageError("--user and --password need --auth basic or digest");
  if (options.auth != AuthMode::None && (!options.user || !options.password))
    UsageError("--auth basic and --auth digest need --user and --password");
  if (options.user && options.user->find(':') != std::string::npos)
    UsageError("a user name cannot hold ':'");
  return options;
}

std::string Format(const char* pattern, int a, int b) {
  const int size = std::snprintf(nullptr, 0, pattern, a, b);
  std::string text(static_cast<size_t>(size), '\0');
  std::snprintf(text.data(), text.size() + 1, pattern, a, b);
  return text;
}

// The moving bars and the running clock make two pictures taken apart differ visibly.
std::string LaunchLine(const Codec& codec, const Options& options) {
  const Law& law = LawOf(options.audio);
  std::string line =
      "( videotestsrc is-live=true pattern=smpte horizontal-speed=4 ! video/x-raw,width=";
  line += std::to_string(options.width) + ",height=" + std::to_string(options.height) +
          ",framerate=" + std::to_string(options.fps) + "/1 ! ";
  line += "timeoverlay halignment=left valignment=bottom font-desc=\"Sans 24\" ! ";
  line += "videoconvert ! video/x-raw,format=I420 ! ";
  if (std::string_view(codec.chain).find("%d") != std::string_view::npos)
    line += Format(codec.chain, kVideoKbps, options.fps);
  else
    line += codec.chain;
  line += " audiotestsrc is-live=true wave=sine freq=440 volume=0.3 samplesperbuffer=" +
          std::to_string(kAudioPacketSamples) +
          " ! audioconvert ! "
          "audioresample ! audio/x-raw,rate=" +
          std::to_string(kAudioRate) + ",channels=1 ! ";
  line += std::string(law.encoder) + " ! " + law.payloader +
          " name=pay1 pt=" + std::to_string(law.payloadType) + " )";
  return line;
}

// What the client sends on the backchannel is decoded to 16-bit PCM; the first packet of each
// session is reported on stderr so that a test can see the audio arrive, and with --talk-file the
// samples are appended to that file, so that a test can hear what arrived.
std::string BackchannelLine(const Options& options) {
  const Law& law = LawOf(options.audio);
  return std::string("capsfilter caps=\"application/x-rtp,media=audio,payload=") +
         std::to_string(law.payloadType) + ",clock-rate=" + std::to_string(kAudioRate) +
         ",encoding-name=" + law.encodingName + "\" name=depay_backchannel ! " + law.depayloader +
         " ! " + law.decoder + " ! audio/x-raw,format=S16LE ! " +
         "fakesink name=talk async=false signal-handoffs=true";
}

// The file that the backchannel's samples go to, shared by every session; none without
// --talk-file. Written on the streaming threads.
struct TalkFile {
  std::mutex mutex;
  std::FILE* file = nullptr;  // under mutex
};

TalkFile& Talk() {
  static TalkFile talk;
  return talk;
}

struct TalkSink {
  const char* mount;
  bool reported = false;  // on the sink's streaming thread
};

void OnTalkAudio(GstElement*, GstBuffer* buffer, GstPad*, gpointer data) {
  auto& sink = *static_cast<TalkSink*>(data);
  if (!std::exchange(sink.reported, true))
    std::fprintf(stderr, "backchannel audio received on %s\n", sink.mount);
  TalkFile& talk = Talk();
  const std::lock_guard guard(talk.mutex);
  if (!talk.file) return;
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
  std::fwrite(map.data, 1, map.size, talk.file);
  std::fflush(talk.file);
  gst_buffer_unmap(buffer, &map);
}

void FreeTalkSink(gpointer data, GClosure*) { delete static_cast<TalkSink*>(data); }

// The MPEG-4 encoder stamps every frame it hands out with the same time, about 292 years
// ahead, and shifts its segment by 1000 hours, so the payloader clips every frame to one RTP
// time and the stream's sinks would wait for ever. It keeps the order of its frames and drops
// none (no B-frames), so each frame that leaves it gets the stamps of the oldest frame that went
// in, and its segment is the one that came in.
class Restamper {
 public:
  static void Attach(GstElement* encoder) {
    auto* restamper = new Restamper;
    GstPad* sink = gst_element_get_static_pad(encoder, "sink");
    GstPad* src = gst_element_get_static_pad(encoder, "src");
    constexpr auto kWatched = static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                                           GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM);
    gst_pad_add_probe(sink, kWatched, OnInput, restamper, nullptr);
    gst_pad_add_probe(src, kWatched, OnOutput, restamper, Destroy);
    gst_object_unref(sink);
    gst_object_unref(src);
  }

 private:
  static GstPadProbeReturn OnInput(GstPad*, GstPadProbeInfo* info, gpointer self) {
    auto& restamper = *static_cast<Restamper*>(self);
    std::lock_guard lock(restamper.mutex_);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
      restamper.pending_.push_back(GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info)));
      return GST_PAD_PROBE_OK;
    }
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
      const GstSegment* segment = nullptr;
      gst_event_parse_segment(event, &segment);
      restamper.segment_ = *segment;
    } else if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
      restamper.pending_.clear();
    }
    return GST_PAD_PROBE_OK;
  }

  static GstPadProbeReturn OnOutput(GstPad*, GstPadProbeInfo* info, gpointer self) {
    auto& restamper = *static_cast<Restamper*>(self);
    std::lock_guard lock(restamper.mutex_);
    if (!(GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER)) {
      GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
      if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT && restamper.segment_) {
        gst_event_unref(event);
        GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_segment(&*restamper.segment_);
      }
      return GST_PAD_PROBE_OK;
    }
    if (restamper.pending_.empty()) return GST_PAD_PROBE_OK;
    const GstClockTime pts = restamper.pending_.front();
    restamper.pending_.pop_front();
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_BUFFER_PTS(buffer) = pts;
    GST_BUFFER_DTS(buffer) = pts;
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    return GST_PAD_PROBE_OK;
  }

  static void Destroy(gpointer self) { delete static_cast<Restamper*>(self); }

  std::mutex mutex_;
  std::deque<GstClockTime> pending_;   // under mutex_
  std::optional<GstSegment> segment_;  // under mutex_; the last one that came in
};

// A client that joins between two key frames would first get frames that it cannot decode. The
// pipeline runs from DESCRIBE on, so when the client asks to play, the encoder is asked for a
// key frame at once and the frames before it are held back.
class KeyFrameStart {
 public:
  static void Attach(GstRTSPMedia* media, GstElement* payloader) {
    auto* start = new KeyFrameStart;
    start->pad_ = gst_element_get_static_pad(payloader, "sink");
    gst_pad_add_probe(start->pad_, GST_PAD_PROBE_TYPE_BUFFER, OnFrame, start, nullptr);
    g_object_set_data_full(G_OBJECT(media), kKey, start, Destroy);
  }

  // Runs on the client's thread before the session's transports start.
  static void OnPlay(GstRTSPMedia* media) {
    auto* start = static_cast<KeyFrameStart*>(g_object_get_data(G_OBJECT(media), kKey));
    if (!start) return;
    start->waiting_ = true;
    gst_pad_push_event(start->pad_,
                       gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
  }

 private:
  static constexpr const char* kKey = "corvana-key-frame-start";

  static GstPadProbeReturn OnFrame(GstPad*, GstPadProbeInfo* info, gpointer self) {
    auto& start = *static_cast<KeyFrameStart*>(self);
    if (!start.waiting_) return GST_PAD_PROBE_OK;
    if (GST_BUFFER_FLAG_IS_SET(GST_PAD_PROBE_INFO_BUFFER(info), GST_BUFFER_FLAG_DELTA_UNIT))
      return GST_PAD_PROBE_DROP;
    start.waiting_ = false;
    return GST_PAD_PROBE_OK;
  }

  static void Destroy(gpointer self) {
    auto* start = static_cast<KeyFrameStart*>(self);
    gst_object_unref(start->pad_);
    delete start;
  }

  GstPad* pad_ = nullptr;             // the payloader's input; set once
  std::atomic<bool> waiting_{false};  // set by the client's PLAY, cleared by the stream
};

// The frames of the file that /file serves: H.264 access units in byte-stream form, parameter sets
// before every key frame, each with its time after the first frame. They are read once at start
// and shared read-only by every session.
struct FileFrame {
  GstBuffer* buffer;
  std::chrono::nanoseconds offset;
};

struct FileStream {
  GstCaps* caps = nullptr;
  std::vector<FileFrame> frames;
  bool times = false;            // report PLAY and every frame sent on stdout
  std::atomic<int> sessions{0};  // sessions that have played, numbering the reports
};

// Times in reports are microseconds of the monotonic clock, which other programs here can read.
std::string Microseconds(std::chrono::steady_clock::time_point time) {
  return std::to_string(
      std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count());
}

// Reports come from the main loop and from every session's pacing thread, a whole line at a time.
void Report(const std::string& line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Each read of the file waits at most this long for its next frame before it looks for an error.
constexpr GstClockTime kReadPoll = 100 * GST_MSECOND;

void LoadFile(const std::string& path, FileStream& stream) {
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(
      "filesrc name=source ! qtdemux ! h264parse config-interval=-1 ! "
      "video/x-h264,stream-format=byte-stream,alignment=au ! appsink name=frames sync=false",
      &error);
  if (!pipeline) Fail(std::string("cannot read video files: ") + error->message);
  // The path is a property, never a part of the pipeline's text.
  GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
  g_object_set(source, "location", path.c_str(), nullptr);
  gst_object_unref(source);
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "frames");
  GstBus* bus = gst_element_get_bus(pipeline);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  std::optional<GstClockTime> first;
  std::optional<GstClockTime> previous;
  for (;;) {
    if (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), kReadPoll)) {
      if (!stream.caps) stream.caps = gst_caps_ref(gst_sample_get_caps(sample));
      GstBuffer* buffer = gst_sample_get_buffer(sample);
      const GstClockTime pts = GST_BUFFER_PTS(buffer);
      if (!GST_CLOCK_TIME_IS_VALID(pts)) Fail(path + " has a frame without a time");
      if (previous && pts <= *previous)
        Fail(path + " has frames out of order (B-frames), which cameras do not send");
      if (!first) first = pts;
      previous = pts;
      stream.frames.push_back({gst_buffer_ref(buffer), std::chrono::nanoseconds(pts - *first)});
      gst_sample_unref(sample);
    } else if (gst_app_sink_is_eos(GST_APP_SINK(sink))) {
      break;
    } else if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
      GError* failure = nullptr;
      gst_message_parse_error(message, &failure, nullptr);
      Fail("cannot read " + path + ": " + failure->message);
    }
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(bus);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  if (stream.frames.empty()) Fail(path + " holds no H.264 video");
  if (GST_BUFFER_FLAG_IS_SET(stream.frames.front().buffer, GST_BUFFER_FLAG_DELTA_UNIT))
    Fail(path + " does not start on a key frame");
}

// Plays the file into one session's source as a camera sends what it captures: frame 0 as soon as
// the pipeline asks for data (the server describes a live stream only once it has a first
// buffer, and holds it until PLAY), every later frame at its time after PLAY, stamped with the
// clock when it goes in. The stream ends with the file.
class FilePlayer {
 public:
  static void Attach(GstRTSPMedia* media, GstElement* source, FileStream& stream) {
    auto* player = new FilePlayer(source, stream);
    g_object_set(source, "caps", stream.caps, "is-live", TRUE, "do-timestamp", TRUE, "format",
                 GST_FORMAT_TIME, nullptr);
    g_signal_connect(source, "need-data", G_CALLBACK(OnNeedData), player);
    g_object_set_data_full(G_OBJECT(media), kKey, player, Destroy);
  }

  // Runs on the client's thread before the session's transports start.
  static void OnPlay(GstRTSPMedia* media) {
    auto* player = static_cast<FilePlayer*>(g_object_get_data(G_OBJECT(media), kKey));
    if (!player || player->thread_.joinable()) return;
    const int session = ++player->stream_.sessions;
    const auto start = std::chrono::steady_clock::now();
    if (player->stream_.times) {
      Report("play " + std::to_string(session) + " " + Microseconds(start));
      Report("sent " + std::to_string(session) + " 0 " + Microseconds(start));
    }
    player->thread_ = std::thread([player, session, start] { player->Run(session, start); });
  }

 private:
  static constexpr const char* kKey = "corvana-file-player";

  FilePlayer(GstElement* source, FileStream& stream)
      : source_(GST_ELEMENT(gst_object_ref(source))), stream_(stream) {}

  ~FilePlayer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    gst_object_unref(source_);
  }

  static void OnNeedData(GstElement* source, guint, gpointer self) {
    auto& player = *static_cast<FilePlayer*>(self);
    if (player.firstSent_.exchange(true)) return;
    gst_app_src_push_buffer(GST_APP_SRC(source), Copy(player.stream_.frames.front()));
  }

  // The shared frame keeps its stamps; the source stamps the copy, which shares its bytes.
  static GstBuffer* Copy(const FileFrame& frame) { return gst_buffer_copy(frame.buffer); }

  void Run(int session, std::chrono::steady_clock::time_point start) {
    const auto& frames = stream_.frames;
    for (size_t index = 1; index < frames.size(); ++index) {
      {
        std::unique_lock lock(mutex_);
        if (wake_.wait_until(lock, start + frames[index].offset, [this] { return stopping_; }))
          return;
      }
      if (gst_app_src_push_buffer(GST_APP_SRC(source_), Copy(frames[index])) != GST_FLOW_OK) return;
      if (stream_.times) {
        Report("sent " + std::to_string(session) + " " + std::to_string(index) + " " +
               Microseconds(std::chrono::steady_clock::now()));
      }
    }
    gst_app_src_end_of_stream(GST_APP_SRC(source_));
  }

  static void Destroy(gpointer self) { delete static_cast<FilePlayer*>(self); }

  GstElement* source_;  // the session's appsrc; set once
  FileStream& stream_;  // its frames read-only, its session count atomic
  std::thread thread_;  // started by the client's PLAY, joined on destruction
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;               // under mutex_
  std::atomic<bool> firstSent_{false};  // set by the source's first request for data
};

// The camera's own requests carry this CSeq, which no client sends.
constexpr const char* kReplayCSeq = "0";

// Whether the request is the camera's own replay, which goes on the stream that runs: it asks
// for no new key frame and starts no file over.
bool IsReplay(GstRTSPMessage* request) {
  gchar* cseq = nullptr;
  return gst_rtsp_message_get_header(request, GST_RTSP_HDR_CSEQ, &cseq, 0) == GST_RTSP_OK &&
         std::string_view(cseq) == kReplayCSeq;
}

GstRTSPStatusCode OnPrePlay(GstRTSPClient*, GstRTSPContext* context, gpointer) {
  // A live picture has nothing to seek in, so a Range on PLAY (most clients send "npt=0.000-")
  // can only mean "from now". Left in, it makes the server try a seek: one that a session with
  // the backchannel cannot do, so that PLAY fails with 503; and on the plain server one after
  // which the MPEG-4 stream starts only on its next regular key frame, up to a second later.
  if (context->request) gst_rtsp_message_remove_header(context->request, GST_RTSP_HDR_RANGE, -1);
  if (context->media && !(context->request && IsReplay(context->request))) {
    KeyFrameStart::OnPlay(context->media);
    FilePlayer::OnPlay(context->media);
  }
  return GST_RTSP_STS_OK;
}

// Cameras take the backchannel's SETUP while the session plays, when talk begins. The server
// links a transport to its connection only when the session is asked to play, so what came on one
// set up later would be dropped. So once such a SETUP is answered, the camera asks the playing
// session to play once more for itself, which links the new transport and leaves the others as
// they run: a pause would drop the rest of a frame under way, and the client ends a stream that
// loses part of a frame. The client sees one more answer, under a CSeq that it never sent, so it
// takes it for no answer of its own.
struct Replay {
  GstRTSPClient* client;
  GstRTSPMedia* media;
  std::string url;
  std::string session;
};

void FreeReplay(gpointer data) {
  auto* replay = static_cast<Replay*>(data);
  g_object_unref(replay->client);
  g_object_unref(replay->media);
  delete replay;
}

// The receiving part of a stream set up while the media plays joins the media's pipeline stopped,
// and a play of a playing media changes no states, so the camera starts what stands still itself.
void StartStoppedElements(GstRTSPMedia* media) {
  GstElement* pipeline = gst_rtsp_media_get_element(media);
  // The media's own bin sits in the pipeline that holds the streams' parts.
  while (GstObject* parent = gst_object_get_parent(GST_OBJECT(pipeline))) {
    gst_object_unref(pipeline);
    pipeline = GST_ELEMENT(parent);
  }
  GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(pipeline));
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
    auto* element = GST_ELEMENT(g_value_get_object(&item));
    if (GST_STATE(element) != GST_STATE_PLAYING) gst_element_sync_state_with_parent(element);
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(elements);
  gst_object_unref(pipeline);
}

gboolean PlayAgain(gpointer data) {
  const auto& replay = *static_cast<const Replay*>(data);
  GstRTSPMessage* request = nullptr;
  if (gst_rtsp_message_new_request(&request, GST_RTSP_PLAY, replay.url.c_str()) != GST_RTSP_OK)
    return G_SOURCE_REMOVE;
  gst_rtsp_message_add_header(request, GST_RTSP_HDR_CSEQ, kReplayCSeq);
  gst_rtsp_message_add_header(request, GST_RTSP_HDR_SESSION, replay.session.c_str());
  if (gst_rtsp_client_handle_message(replay.client, request) == GST_RTSP_OK)
    StartStoppedElements(replay.media);
  gst_rtsp_message_free(request);
  return G_SOURCE_REMOVE;
}

void OnSetup(GstRTSPClient* client, GstRTSPContext* context, gpointer) {
  GstRTSPSessionMedia* media = context->sessmedia;
  if (!media || !context->session || !context->uri ||
      gst_rtsp_session_media_get_rtsp_state(media) != GST_RTSP_STATE_PLAYING)
    return;
  gchar* uri = gst_rtsp_url_get_request_uri(context->uri);
  std::string url = uri;
  g_free(uri);
  // The session is played by its own path, without the stream's control.
  url.erase(url.rfind('/') + 1);
  auto* replay = new Replay{GST_RTSP_CLIENT(g_object_ref(client)),
                            GST_RTSP_MEDIA(g_object_ref(gst_rtsp_session_media_get_media(media))),
                            url, gst_rtsp_session_get_sessionid(context->session)};
  // Before the loop reads on: the client sends its talk as soon as it has the answer, and what
  // came before the replay would be dropped.
  g_idle_add_full(G_PRIORITY_HIGH, PlayAgain, replay, FreeReplay);
}

// Cameras end one stream of a playing session, as a client ends its talk, when that stream's own
// URL is torn down. The server tears down only whole sessions and refuses this, so the camera
// takes the stream's transport out of play itself and answers that it is done.
void OnSendMessage(GstRTSPClient*, GstRTSPContext* context, GstRTSPMessage* message, gpointer) {
  if (!context || !context->request || !context->session || !context->uri ||
      gst_rtsp_message_get_type(message) != GST_RTSP_MESSAGE_RESPONSE ||
      message->type_data.response.code != GST_RTSP_STS_ONLY_AGGREGATE_OPERATION_ALLOWED ||
      context->request->type_data.request.method != GST_RTSP_TEARDOWN)
    return;
  gint matched = 0;
  GstRTSPSessionMedia* media =
      gst_rtsp_session_get_media(context->session, context->uri->abspath, &matched);
  if (!media) return;
  const gchar* control = context->uri->abspath + matched;
  while (*control == '/') ++control;
  GstRTSPStream* stream =
      gst_rtsp_media_find_stream(gst_rtsp_session_media_get_media(media), control);
  if (!stream) return;
  if (GstRTSPStreamTransport* transport =
          gst_rtsp_session_media_get_transport(media, gst_rtsp_stream_get_index(stream)))
    gst_rtsp_stream_transport_set_active(transport, FALSE);
  message->type_data.response.code = GST_RTSP_STS_OK;
  g_free(message->type_data.response.reason);
  message->type_data.response.reason = g_strdup(gst_rtsp_status_as_text(GST_RTSP_STS_OK));
}

// The server's mode, as the data of its signal.
gpointer ModeData(ServerMode mode) { return GINT_TO_POINTER(static_cast<int>(mode)); }
ServerMode ModeOf(gpointer data) { return static_cast<ServerMode>(GPOINTER_TO_INT(data)); }

// A plain server has no backchannel to set up or end while the session plays.
void OnClientConnected(GstRTSPServer*, GstRTSPClient* client, gpointer mode) {
  g_signal_connect(client, "pre-play-request", G_CALLBACK(OnPrePlay), nullptr);
  if (ModeOf(mode) == ServerMode::Plain) return;
  g_signal_connect(client, "setup-request", G_CALLBACK(OnSetup), nullptr);
  g_signal_connect(client, "send-message", G_CALLBACK(OnSendMessage), nullptr);
}

void OnMediaConfigure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer data) {
  const Codec& codec = *static_cast<const Codec*>(data);
  GstElement* pipeline = gst_rtsp_media_get_element(media);
  if (GstElement* talk = gst_bin_get_by_name_recurse_up(GST_BIN(pipeline), "talk")) {
    g_signal_connect_data(talk, "handoff", G_CALLBACK(OnTalkAudio), new TalkSink{codec.mount},
                          FreeTalkSink, GConnectFlags{});
    gst_object_unref(talk);
  }
  if (GstElement* payloader = gst_bin_get_by_name_recurse_up(GST_BIN(pipeline), "pay0")) {
    KeyFrameStart::Attach(media, payloader);
    gst_object_unref(payloader);
  }
  if (codec.restamp) {
    if (GstElement* encoder = gst_bin_get_by_name_recurse_up(GST_BIN(pipeline), "encoder")) {
      Restamper::Attach(encoder);
      gst_object_unref(encoder);
    }
  }
  gst_object_unref(pipeline);
}

void OnFileMediaConfigure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer stream) {
  GstElement* pipeline = gst_rtsp_media_get_element(media);
  if (GstElement* source = gst_bin_get_by_name_recurse_up(GST_BIN(pipeline), "file")) {
    FilePlayer::Attach(media, source, *static_cast<FileStream*>(stream));
    gst_object_unref(source);
  }
  gst_object_unref(pipeline);
}

// The file's video alone, as it is: its frames already carry their parameter sets.
constexpr const char* kFileMount = "/file";
constexpr const char* kFileLaunch = "( appsrc name=file ! rtph264pay name=pay0 pt=96 )";

void RequireElements(const Options& options) {
  std::vector<const char*> names{"videotestsrc", "timeoverlay",   "videoconvert", "audiotestsrc",
                                 "audioconvert", "audioresample", "capsfilter",   "fakesink"};
  for (const Codec& codec : kCodecs) {
    names.push_back(codec.encoder);
    names.push_back(codec.payloader);
  }
  const Law& law = LawOf(options.audio);
  names.insert(names.end(), {law.encoder, law.payloader, law.depayloader, law.decoder});
  if (options.file) names.insert(names.end(), {"filesrc", "qtdemux", "h264parse", "appsrc"});
  for (const char* name : names) {
    GstElementFactory* factory = gst_element_factory_find(name);
    if (!factory) Fail(std::string("the GStreamer element ") + name + " is not installed");
    gst_object_unref(factory);
  }
}

GstRTSPAuth* MakeAuth(const Options& options) {
  if (options.auth == AuthMode::None) return nullptr;
  GstRTSPAuth* auth = gst_rtsp_auth_new();
  gst_rtsp_auth_set_realm(auth, kRealm);
  GstRTSPToken* token =
      gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, kRole, nullptr);
  if (options.auth == AuthMode::Basic) {
    gst_rtsp_auth_set_supported_methods(auth, GST_RTSP_AUTH_BASIC);
    gchar* basic = gst_rtsp_auth_make_basic(options.user->c_str(), options.password->c_str());
    gst_rtsp_auth_add_basic(auth, basic, token);
    g_free(basic);
  } else {
    gst_rtsp_auth_set_supported_methods(auth, GST_RTSP_AUTH_DIGEST);
    gst_rtsp_auth_add_digest(auth, options.user->c_str(), options.password->c_str(), token);
  }
  gst_rtsp_token_unref(token);
  return auth;
}

// configure(factory, media, data) is told of every media that the factory makes.
GstRTSPMediaFactory* MakeFactory(const std::string& launch, const Options& options,
                                 GCallback configure, gpointer data) {
  GstRTSPMediaFactory* factory = nullptr;
  if (options.server == ServerMode::Plain) {
    factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, launch.c_str());
  } else {
    factory = gst_rtsp_onvif_media_factory_new();
    // The ONVIF factory builds nothing unless its media are ONVIF media, and says nothing of it.
    gst_rtsp_media_factory_set_media_gtype(factory, GST_TYPE_RTSP_ONVIF_MEDIA);
    gst_rtsp_media_factory_set_launch(factory, launch.c_str());
    gst_rtsp_onvif_media_factory_set_backchannel_launch(GST_RTSP_ONVIF_MEDIA_FACTORY(factory),
                                                        BackchannelLine(options).c_str());
  }
  // Only TCP: interleaved in the RTSP connection or in the HTTP tunnel.
  gst_rtsp_media_factory_set_protocols(factory, GST_RTSP_LOWER_TRANS_TCP);
  g_signal_connect(factory, "media-configure", configure, data);
  if (options.auth != AuthMode::None) {
    gst_rtsp_media_factory_add_role(factory, kRole, GST_RTSP_PERM_MEDIA_FACTORY_ACCESS,
                                    G_TYPE_BOOLEAN, TRUE, GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT,
                                    G_TYPE_BOOLEAN, TRUE, nullptr);
  }
  return factory;
}

gboolean OnStopSignal(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  gst_init(nullptr, nullptr);
  RequireElements(options);
  if (options.talkFile) {
    Talk().file = std::fopen(options.talkFile->c_str(), "wb");
    if (!Talk().file) Fail("cannot write " + *options.talkFile);
  }

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGTERM, OnStopSignal, loop);
  g_unix_signal_add(SIGINT, OnStopSignal, loop);

  // The plain server refuses a request that requires the backchannel with 551 Option not supported.
  GstRTSPServer* server =
      options.server == ServerMode::Plain ? gst_rtsp_server_new() : gst_rtsp_onvif_server_new();
  gst_rtsp_server_set_address(server, kAddress);
  gst_rtsp_server_set_service(server, std::to_string(options.port).c_str());
  if (GstRTSPAuth* auth = MakeAuth(options)) {
    gst_rtsp_server_set_auth(server, auth);
    g_object_unref(auth);
  }
  g_signal_connect(server, "client-connected", G_CALLBACK(OnClientConnected),
                   ModeData(options.server));
  GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(server);
  for (const Codec& codec : kCodecs) {
    gst_rtsp_mount_points_add_factory(
        mounts, codec.mount,
        MakeFactory(LaunchLine(codec, options), options, G_CALLBACK(OnMediaConfigure),
                    const_cast<Codec*>(&codec)));
  }
  static FileStream file;  // the sessions' pacing threads may outlive main
  if (options.file) {
    LoadFile(*options.file, file);
    file.times = options.times;
    gst_rtsp_mount_points_add_factory(
        mounts, kFileMount,
        MakeFactory(kFileLaunch, options, G_CALLBACK(OnFileMediaConfigure), &file));
  }
  g_object_unref(mounts);

  GError* error = nullptr;
  GSource* source = gst_rtsp_server_create_source(server, nullptr, &error);
  if (!source) {
    const std::string reason = error ? error->message : "unknown error";
    Fail("cannot listen on " + std::string(kAddress) + ":" + std::to_string(options.port) + ": " +
         reason);
  }
  g_source_attach(source, nullptr);
  std::printf("port %d\n", gst_rtsp_server_get_bound_port(server));
  std::fflush(stdout);

  g_main_loop_run(loop);

  g_source_destroy(source);
  g_source_unref(source);
  g_object_unref(server);
  g_main_loop_unref(loop);
  {
    // Sessions may still be ending on their own threads.
    const std::lock_guard guard(Talk().mutex);
    if (Talk().file) std::fclose(std::exchange(Talk().file, nullptr));
  }
  return EXIT_SUCCESS;
}

// talk_client: plays an RTSP stream with the ONVIF audio backchannel and talks into it.
//
// It asks for the backchannel with GStreamer's own RTSP source, finds the stream that the camera
// offers to receive, and sends it a G.711 test tone for a given time. It exits 0 when the
// backchannel was negotiated and audio went out on it, so a test can then ask the camera
// whether the audio arrived.
//
// usage: talk_client URL SECONDS [USER PASSWORD]

#include <gst/gst.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr guint kNoStream = G_MAXUINT;

struct Talk {
  GMainLoop* loop = nullptr;
  GstElement* receiver = nullptr;  // the RTSP source's pipeline
  GstElement* source = nullptr;    // the RTSP source inside it
  GstElement* talker = nullptr;    // makes the RTP packets that go back to the camera
  guint backchannel = kNoStream;
  std::string encoding;  // of the backchannel, from the camera's SDP
  int payloadType = -1;
  int sent = 0;
  bool failed = false;
};

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "talk_client: %s\n", message.c_str());
  // A failure ends this test program wherever it is found, GStreamer's threads included.
  std::exit(EXIT_FAILURE);  // NOLINT(concurrency-mt-unsafe)
}

GstFlowReturn OnTalkPacket(GstElement* appsink, gpointer data) {
  auto& talk = *static_cast<Talk*>(data);
  GstSample* sample = nullptr;
  g_signal_emit_by_name(appsink, "try-pull-sample", GstClockTime{0}, &sample);
  if (!sample) return GST_FLOW_EOS;
  GstFlowReturn result = GST_FLOW_OK;
  // The source takes the sample over.
  g_signal_emit_by_name(talk.source, "push-backchannel-sample", talk.backchannel, sample, &result);
  if (result == GST_FLOW_OK) ++talk.sent;
  return GST_FLOW_OK;
}

// Packets pushed before the camera has answered PLAY are refused and not counted.
gboolean StartTalking(gpointer data) {
  auto& talk = *static_cast<Talk*>(data);
  if (talk.talker) return G_SOURCE_REMOVE;
  const bool mulaw = talk.encoding == "PCMU";
  if (!mulaw && talk.encoding != "PCMA") Fail("the backchannel wants " + talk.encoding);
  const std::string line =
      std::string("audiotestsrc is-live=true wave=sine freq=880 samplesperbuffer=160 ! ") +
      "audioconvert ! audioresample ! audio/x-raw,rate=8000,channels=1 ! " +
      (mulaw ? "mulawenc ! rtppcmupay" : "alawenc ! rtppcmapay") +
      " pt=" + std::to_string(talk.payloadType) +
      " ! appsink name=out emit-signals=true sync=false";
  GError* error = nullptr;
  talk.talker = gst_parse_launch(line.c_str(), &error);
  if (!talk.talker) Fail(std::string("cannot build the talk pipeline: ") + error->message);
  GstElement* out = gst_bin_get_by_name(GST_BIN(talk.talker), "out");
  g_signal_connect(out, "new-sample", G_CALLBACK(OnTalkPacket), &talk);
  gst_object_unref(out);
  gst_element_set_state(talk.talker, GST_STATE_PLAYING);
  return G_SOURCE_REMOVE;
}

// The backchannel is the one stream the camera marks a=sendonly: it receives, we send.
gboolean OnSelectStream(GstElement*, guint stream, GstCaps* caps, gpointer data) {
  auto& talk = *static_cast<Talk*>(data);
  const GstStructure* fields = gst_caps_get_structure(caps, 0);
  if (gst_structure_has_field(fields, "a-sendonly")) {
    talk.backchannel = stream;
    talk.encoding = gst_structure_get_string(fields, "encoding-name") ?: "";
    gst_structure_get_int(fields, "payload", &talk.payloadType);
    g_idle_add(StartTalking, &talk);  // this runs on the source's thread; the talker on ours
  }
  return TRUE;
}

void OnPadAdded(GstElement*, GstPad* pad, gpointer data) {
  auto& talk = *static_cast<Talk*>(data);
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  g_object_set(sink, "async", FALSE, "sync", FALSE, nullptr);
  gst_bin_add(GST_BIN(talk.receiver), sink);
  gst_element_sync_state_with_parent(sink);
  GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
  gst_pad_link(pad, sinkPad);
  gst_object_unref(sinkPad);
}

gboolean OnBusMessage(GstBus*, GstMessage* message, gpointer data) {
  auto& talk = *static_cast<Talk*>(data);
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      std::fprintf(stderr, "talk_client: %s\n", error->message);
      g_error_free(error);
      talk.failed = true;
      g_main_loop_quit(talk.loop);
      break;
    }
    default: break;
  }
  return TRUE;
}

gboolean OnTimeUp(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) Fail("usage: talk_client URL SECONDS [USER PASSWORD]");
  const std::string_view secondsText = argv[2];
  int seconds = 0;
  const auto [end, error] =
      std::from_chars(secondsText.data(), secondsText.data() + secondsText.size(), seconds);
  if (error != std::errc() || end != secondsText.data() + secondsText.size() || seconds < 1)
    Fail("bad number of seconds: " + std::string(secondsText));
  gst_init(nullptr, nullptr);

  Talk talk;
  talk.loop = g_main_loop_new(nullptr, FALSE);
  talk.receiver = gst_pipeline_new("receiver");
  talk.source = gst_element_factory_make("rtspsrc", "source");
  if (!talk.source) Fail("the GStreamer element rtspsrc is not installed");
  g_object_set(talk.source, "location", argv[1], "protocols", 4 /* TCP */, "latency", 0, nullptr);
  gst_util_set_object_arg(G_OBJECT(talk.source), "backchannel", "onvif");
  if (argc == 5) g_object_set(talk.source, "user-id", argv[3], "user-pw", argv[4], nullptr);
  g_signal_connect(talk.source, "select-stream", G_CALLBACK(OnSelectStream), &talk);
  g_signal_connect(talk.source, "pad-added", G_CALLBACK(OnPadAdded), &talk);
  gst_bin_add(GST_BIN(talk.receiver), talk.source);

  GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(talk.receiver));
  const guint watch = gst_bus_add_watch(bus, OnBusMessage, &talk);
  gst_object_unref(bus);
  g_timeout_add_seconds(static_cast<guint>(seconds), OnTimeUp, talk.loop);
  gst_element_set_state(talk.receiver, GST_STATE_PLAYING);
  g_main_loop_run(talk.loop);

  if (talk.talker) {
    gst_element_set_state(talk.talker, GST_STATE_NULL);
    gst_object_unref(talk.talker);
  }
  gst_element_set_state(talk.receiver, GST_STATE_NULL);
  g_source_remove(watch);
  gst_object_unref(talk.receiver);
  g_main_loop_unref(talk.loop);

  if (talk.failed) return EXIT_FAILURE;
  if (talk.backchannel == kNoStream) Fail("the camera offered no backchannel");
  if (talk.sent == 0) Fail("no audio went out on the backchannel");
  std::printf("sent %d backchannel packets\n", talk.sent);
  return EXIT_SUCCESS;
}

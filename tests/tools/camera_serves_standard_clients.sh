#!/usr/bin/env bash
# The test camera serves what general-purpose clients expect: every codec over TCP, H.264
# through the HTTP tunnel, Basic and Digest that refuse a wrong password, the audio backchannel,
# a restart on the same port, and a clean end on SIGTERM; MPEG-4 with its configuration in band
# and in the SDP alone; and, as a plain server, every codec again and a refused backchannel.
#
# usage: camera_serves_standard_clients.sh CAMERA TALK_CLIENT FFMPEG
set -u

camera=$1
talk_client=$2
ffmpeg=$3

work=$(mktemp -d)
camera_pid=

stop_camera() {  # stop_camera [SIGNAL]: ends the camera and gives its exit status
  [[ -n $camera_pid ]] || return 0
  kill "-${1:-TERM}" "$camera_pid" 2>/dev/null
  wait "$camera_pid"
  local status=$?
  camera_pid=
  return $status
}
trap 'stop_camera; rm -rf "$work"' EXIT

# shellcheck source=SCRIPTDIR/../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

# start_camera ARGS...: starts the camera and sets port from the one line it prints.
start_camera() {
  : >"$work/camera.out"
  "$camera" "$@" >"$work/camera.out" 2>"$work/camera.err" &
  camera_pid=$!
  port=
  for _ in $(seq 100); do
    read -r word port <"$work/camera.out" 2>/dev/null
    [[ ${word:-} == port && -n $port ]] && return 0
    kill -0 "$camera_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the camera did not say its port: $(cat "$work/camera.err")"
  exit 1
}

# decodes NAME URL TRANSPORT: two seconds of video and audio decode without an error, and the
# picture moves.
decodes() {
  local name=$1 url=$2 transport=$3
  timeout 15 "$ffmpeg" -nostdin -v error -xerror -rtsp_transport "$transport" -i "$url" -t 2 \
    -fps_mode passthrough -f framecrc - >"$work/$name.crc" 2>"$work/$name.log" || {
    cat "$work/$name.log"
    return 1
  }
  local frames pictures audio
  frames=$(grep -c '^0,' "$work/$name.crc")
  pictures=$(grep '^0,' "$work/$name.crc" | cut -d, -f6 | sort -u | wc -l)
  audio=$(grep -c '^1,' "$work/$name.crc")
  if ((frames < 10 || pictures < frames / 2 || audio < 10)); then
    echo "$name: $frames frames, $pictures distinct, $audio audio packets"
    return 1
  fi
}

# refused URL: the camera turns the client away.
refused() {
  ! timeout 15 "$ffmpeg" -nostdin -v error -rtsp_transport tcp -i "$1" -t 1 -f null - \
    2>"$work/refused.log" && grep -q 401 "$work/refused.log"
}

# every_codec_decodes NAME: every mount decodes at once, each by its own client.
every_codec_decodes() {
  local name=$1 codec pids=()
  for codec in "${codecs[@]}"; do
    decodes "$name-$codec" "$base/$codec" tcp &
    pids+=($!)
  done
  for i in "${!codecs[@]}"; do
    check "$name: ${codecs[$i]} over TCP" wait "${pids[$i]}"
  done
}

# described MOUNT STATUS [HEADER]: the camera answers a DESCRIBE of the mount, which carries the
# header if one is given, with that status; the answer is left in $work/describe.
# again COMMAND...: COMMAND, tried up to three times. Under a sanitizer or a heavy load the camera
# now and then answers a raw client too late, where a player would simply ask again.
again() {
  "$@" || "$@" || "$@"
}

described() {
  local mount=$1 status=$2 header=${3:-} line length=0 body=
  exec 3<>"/dev/tcp/127.0.0.1/$port" || return 1
  printf 'DESCRIBE %s/%s RTSP/1.0
CSeq: 1
Accept: application/sdp
%s
' \
    "$base" "$mount" "${header:+$header$'\r\n'}" >&3
  : >"$work/describe"
  # The server makes the mount's pipeline before it answers, which a busy machine can slow.
  while IFS= read -r -t 20 line <&3; do
    line=${line%$'\r'}
    echo "$line" >>"$work/describe"
    [[ $line == Content-Length:* ]] && length=${line#Content-Length: }
    [[ -z $line ]] && break
  done
  ((length == 0)) || read -r -N "$length" -t 20 body <&3
  exec 3<&-
  echo "$body" >>"$work/describe"
  head -n 1 "$work/describe" | grep -q "^RTSP/1.0 $status "
}

# vol_in_band MOUNT: the MPEG-4 stream itself carries the VOS or VOL headers.
vol_in_band() {
  timeout 15 "$ffmpeg" -nostdin -v error -rtsp_transport tcp -i "$base/$1" -an -c copy -t 2 \
    -f m4v -y "$work/$1.m4v" && LC_ALL=C grep -qaP '\x00\x00\x01[\xb0\x20]' "$work/$1.m4v"
}

# vol_in_sdp_only MOUNT: the SDP's fmtp carries the MPEG-4 configuration and the stream does not.
vol_in_sdp_only() {
  described "$1" 200 && grep -q '^a=fmtp:96 .*config=000001b0' "$work/describe" &&
    ! vol_in_band "$1"
}

# talks MOUNT URL [USER PASSWORD]: audio sent on the backchannel reaches the camera.
talks() {
  local mount=$1
  shift
  timeout 15 "$talk_client" "$1" 2 "${@:2}" >/dev/null &&
    grep -q "backchannel audio received on $mount" "$work/camera.err"
}

require_backchannel='Require: www.onvif.org/ver20/backchannel'
codecs=(h264 h265 jpeg mpeg4 mpeg4-sdp)

start_camera
base=rtsp://127.0.0.1:$port
every_codec_decodes ONVIF
check "H.264 through the HTTP tunnel" decodes tunnel "$base/h264" http
check "backchannel" talks /h264 "$base/h264"
check "a DESCRIBE that requires the backchannel is taken" \
  again described h264 200 "$require_backchannel"
check "MPEG-4 configuration in band on /mpeg4" vol_in_band mpeg4
check "MPEG-4 configuration in the SDP alone on /mpeg4-sdp" again vol_in_sdp_only mpeg4-sdp
check "ends with 0 on SIGTERM" stop_camera

start_camera --server plain
base=rtsp://127.0.0.1:$port
every_codec_decodes plain
check "plain: H.264 through the HTTP tunnel" decodes plain-tunnel "$base/h264" http
check "plain: a DESCRIBE that requires the backchannel is refused with 551" \
  again described h264 551 "$require_backchannel"
check "plain: ends with 0 on SIGTERM" stop_camera

# The same port again, now behind Digest; then Basic.
first_port=$port
start_camera --port "$first_port" --auth digest --user viewer --password 'open sesame'
base=rtsp://127.0.0.1:$port
check "restart on the same port" test "$port" = "$first_port"
check "Digest over TCP" decodes digest "rtsp://viewer:open%20sesame@127.0.0.1:$port/h264" tcp
check "Digest through the tunnel" decodes digest_tunnel \
  "rtsp://viewer:open%20sesame@127.0.0.1:$port/h264" http
check "Digest refuses a wrong password" refused "rtsp://viewer:guess@127.0.0.1:$port/h264"
check "Digest refuses no password" refused "$base/jpeg"
check "backchannel through the tunnel under Digest" \
  talks /h265 "rtsph://127.0.0.1:$port/h265" viewer 'open sesame'
check "ends with 0 on SIGINT" stop_camera INT

start_camera --auth basic --user viewer --password secret
check "Basic over TCP" decodes basic "rtsp://viewer:secret@127.0.0.1:$port/mpeg4" tcp
check "Basic refuses a wrong password" refused "rtsp://viewer:guess@127.0.0.1:$port/mpeg4"
stop_camera

bad_option_refused() {
  "$camera" --port 70000 2>"$work/bad.err"
  [[ $? -eq 2 && $(wc -l <"$work/bad.err") -eq 1 ]]
}
check "a bad option is refused in one line" bad_option_refused
talk_file_refused_on_plain() {
  "$camera" --server plain --talk-file "$work/talk.pcm" 2>"$work/bad.err"
  [[ $? -eq 2 ]]
}
check "a talk file is refused on the plain server" talk_file_refused_on_plain

checks_report

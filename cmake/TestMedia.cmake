# Test media generated at build time with ffmpeg, so no binary media lives in the repository.
# Produces in ${CMAKE_BINARY_DIR}/test-media:
#   live.ts           10.24 s MPEG-TS, 320×240 test pattern and a 440 Hz tone (live channels,
#                     catch-up); picture and sound end together, so the services can loop it
#                     with continuous timestamps
#   live-720p.ts, live-1080p.ts
#                     the same at 1280×720 and 1920×1080, encoded as a broadcaster would (B-frames,
#                     CABAC, 2.5 and 4 Mbit/s): only with the target `vexaro_test_media_hd` (the
#                     benchmarks), as they take seconds to encode
#   movie.mp4         ~10 s MP4 with two audio tracks (eng, fra) and one mov_text subtitle track (eng)
#   feature.mp4       movie.mp4's streams over 3 minutes at 10 frames a second (the demo's movies:
#                     long enough to leave mid-way and be offered to resume)
#   subtitles.srt     the subtitle cues put into movie.mp4
#   hls/index.m3u8    an HLS rendition (three 2 s segments)
# The target `vexaro_test_media` builds them; tests get the folder as VEXARO_TEST_MEDIA_DIR.
include_guard(GLOBAL)

set(VEXARO_TEST_MEDIA_DIR ${CMAKE_BINARY_DIR}/test-media CACHE INTERNAL "Folder of the generated test media")
# The cue every subtitle test can look for.
set(VEXARO_TEST_SUBTITLE_TEXT "Vexaro subtitle test cue" CACHE INTERNAL "Text of the first subtitle cue in movie.mp4")

find_program(VEXARO_FFMPEG ffmpeg)
if(NOT VEXARO_FFMPEG)
  message(WARNING "ffmpeg not found: the test media cannot be generated")
  add_custom_target(vexaro_test_media)
  add_custom_target(vexaro_test_media_hd)
  return()
endif()

set(_media ${VEXARO_TEST_MEDIA_DIR})
file(MAKE_DIRECTORY ${_media}/hls)
# Written through a copy that changes only with its content, so a re-configure regenerates nothing.
file(WRITE ${CMAKE_BINARY_DIR}/CMakeFiles/vexaro-subtitles.srt
  "1\n00:00:00,500 --> 00:00:04,000\n${VEXARO_TEST_SUBTITLE_TEXT}\n\n"
  "2\n00:00:05,000 --> 00:00:09,000\nSecond cue\n\n")
configure_file(${CMAKE_BINARY_DIR}/CMakeFiles/vexaro-subtitles.srt ${_media}/subtitles.srt COPYONLY)

set(_ff ${VEXARO_FFMPEG} -hide_banner -loglevel error -nostdin -y)
set(_video -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25)
# The live clips last 256 frames at 25 fps, 10.24 s, which is also 480 AAC frames at 48 kHz. The
# encoder puts one frame of its own silence first, so the tone is one frame short of the picture:
# both streams then end together and the next copy of the clip follows without gap or overlap.
set(_live_seconds 10.24)
set(_live_tone "sine=frequency=440:sample_rate=48000,atrim=end_sample=490496")

add_custom_command(
  OUTPUT ${_media}/live.ts
  COMMAND ${_ff} -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i ${_live_tone}
          -t ${_live_seconds} ${_video} -c:a aac -b:a 64k -f mpegts ${_media}/live.ts
  COMMENT "Generating test media live.ts"
  VERBATIM)

foreach(_hd "720p;1280x720;2500k" "1080p;1920x1080;4000k")
  list(GET _hd 0 _name)
  list(GET _hd 1 _size)
  list(GET _hd 2 _rate)
  add_custom_command(
    OUTPUT ${_media}/live-${_name}.ts
    COMMAND ${_ff} -f lavfi -i testsrc2=size=${_size}:rate=25 -f lavfi -i ${_live_tone}
            -t ${_live_seconds} -c:v libx264 -preset superfast -pix_fmt yuv420p -g 50 -b:v ${_rate}
            -maxrate ${_rate} -bufsize ${_rate} -c:a aac -b:a 128k -f mpegts ${_media}/live-${_name}.ts
    COMMENT "Generating test media live-${_name}.ts"
    VERBATIM)
endforeach()
add_custom_target(vexaro_test_media_hd DEPENDS ${_media}/live-720p.ts ${_media}/live-1080p.ts)

add_custom_command(
  OUTPUT ${_media}/movie.mp4
  COMMAND ${_ff} -f lavfi -i testsrc2=size=320x240:rate=25
          -f lavfi -i sine=frequency=440:sample_rate=48000 -f lavfi -i sine=frequency=880:sample_rate=48000
          -i ${_media}/subtitles.srt
          -t 10 -map 0:v -map 1:a -map 2:a -map 3:s ${_video} -c:a aac -b:a 64k -c:s mov_text
          -metadata:s:a:0 language=eng -metadata:s:a:0 title=English
          -metadata:s:a:1 language=fra -metadata:s:a:1 title=Francais
          -metadata:s:s:0 language=eng -movflags +faststart ${_media}/movie.mp4
  DEPENDS ${_media}/subtitles.srt
  COMMENT "Generating test media movie.mp4"
  VERBATIM)

add_custom_command(
  OUTPUT ${_media}/feature.mp4
  COMMAND ${_ff} -f lavfi -i testsrc2=size=320x240:rate=10
          -f lavfi -i sine=frequency=440:sample_rate=22050 -f lavfi -i sine=frequency=880:sample_rate=22050
          -i ${_media}/subtitles.srt
          -t 180 -map 0:v -map 1:a -map 2:a -map 3:s -c:v libx264 -preset ultrafast -crf 35 -pix_fmt yuv420p -g 50
          -c:a aac -b:a 24k -c:s mov_text
          -metadata:s:a:0 language=eng -metadata:s:a:0 title=English
          -metadata:s:a:1 language=fra -metadata:s:a:1 title=Francais
          -metadata:s:s:0 language=eng -movflags +faststart ${_media}/feature.mp4
  DEPENDS ${_media}/subtitles.srt
  COMMENT "Generating test media feature.mp4"
  VERBATIM)

add_custom_command(
  OUTPUT ${_media}/hls/index.m3u8
  COMMAND ${_ff} -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=660:sample_rate=48000
          -t 6 ${_video} -c:a aac -b:a 64k -f hls -hls_time 2 -hls_playlist_type vod
          -hls_segment_filename ${_media}/hls/segment%03d.ts ${_media}/hls/index.m3u8
  COMMENT "Generating test media hls/index.m3u8"
  VERBATIM)

add_custom_target(vexaro_test_media ALL
  DEPENDS ${_media}/live.ts ${_media}/movie.mp4 ${_media}/feature.mp4 ${_media}/hls/index.m3u8)

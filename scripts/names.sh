# Names and sizes that the scripts and the test harness share with the
# program (shell/frame_loop.h, terrain/map_format.h); the names test holds
# them to the program's own.
# shellcheck disable=SC2034
readonly viewer_title='Zemt.exe - Debug v0.1'
readonly viewer_title_pattern='^Zemt\.exe - Debug v0\.1$'
readonly start_question_pattern='Start FullScreen\?'
readonly map_bytes=1048576

#!/bin/sh
# Pictures of every tab of the main window at 1084 x 698 and at the smallest size 800 x 550,
# taken under Xvfb from the GUI test against the simulators.
#   scripts/screenshots.sh [build folder] [output folder]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
out=${2:-$build/screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
cmake --build "$build" --target gui_main_window_test
cd "$build"
VELMORA_SOURCE_DIR="$here" VELMORA_BUILD_DIR="$build" VELMORA_SCREENSHOT_DIR="$out" \
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
    ./gui_main_window_test --gtest_filter=MainWindowTest.Screenshots
echo "Screenshots in $out"

# The employee export, scheduled tasks and scheduler settings tabs and their dialogs.
cmake --build "$build" --target gui_main_window_tasks_test
VELMORA_SOURCE_DIR="$here" VELMORA_BUILD_DIR="$build" VELMORA_SCREENSHOT_DIR="$out" \
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
    ./gui_main_window_tasks_test --gtest_filter=MainWindowTasksTest.Screenshots
echo "Screenshots of the export and task tabs in $out"

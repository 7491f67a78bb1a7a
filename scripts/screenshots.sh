#!/bin/sh
# Pictures of the main window's tabs at 1084 x 698, taken under Xvfb from the GUI tests against
# the simulators, into docs/screenshots/ (the README shows three of them). Every picture the
# tests take, the smallest size 800 x 550 and the dialogs too, stays in the build folder.
#   scripts/screenshots.sh [build folder]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
all="$build/screenshots"
docs="$here/docs/screenshots"
mkdir -p "$all" "$docs"
cmake --build "$build" --target gui_main_window_test gui_main_window_tasks_test

shoot() {
    VELMORA_SOURCE_DIR="$here" VELMORA_BUILD_DIR="$build" VELMORA_SCREENSHOT_DIR="$all" \
        QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "$build/$1" --gtest_filter="$2"
}
shoot gui_main_window_test MainWindowTest.Screenshots
shoot gui_main_window_tasks_test MainWindowTasksTest.Screenshots

# The tabs at the first size, under names that say what they show.
cp "$all/tab0-1084x698.png" "$docs/connection-settings.png"
cp "$all/tab1-1084x698.png" "$docs/company-settings.png"
cp "$all/tab3-1084x698.png" "$docs/timeclock-import.png"
cp "$all/tab6-1084x698.png" "$docs/log.png"
cp "$all/tasks-tab2.png" "$docs/employee-export.png"
cp "$all/tasks-tab4.png" "$docs/scheduled-tasks.png"
cp "$all/tasks-tab5.png" "$docs/scheduler-settings.png"
echo "Main tabs in $docs; every picture in $all"

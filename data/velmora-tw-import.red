; Where velmora-tw-import finds its folders and files.
; Values may use %name% for a directory alias below or for a predefined folder:
;   WorkDir (start directory), AppDir (the program's folder), TempDir ($TMPDIR or /tmp),
;   AppDataDir ($XDG_CONFIG_HOME), LocalAppDataDir ($XDG_DATA_HOME), CommonAppDataDir (/var/lib),
;   ThisDir (the folder of this file). "%%" stands for one "%".
; This copy is installed beside the shipped data; the build folder gets a copy whose shipped
; folders point into the source tree.

[Directories]
HTMLTemplates=%ThisDir%/html
Queries=%ThisDir%/queries
UserData=%LocalAppDataDir%/velmora-tw-import
LogArchives=%UserData%/archives
SchedulerData=%UserData%/scheduler

[Filenames]
Log=%UserData%/logs/velmora-tw-import.log
SevenZipDll=/usr/bin/7z
Certificate=%AppDataDir%/velmora-tw-import/certificate.pem

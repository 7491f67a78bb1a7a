; comment
[Directories]
HTMLTemplates=%ThisDir%/html
UserData=%LocalAppDataDir%/velmora
LogArchives=%UserData%/archives
SchedulerData=%UserData%/scheduler
A=%B%/x
B=%A%/y
Queries=%%literal%%
[Filenames]
Log=%UserData%/logs/app.log
SevenZipDll=/usr/bin/7z
Certificate=%AppDataDir%/cert.pem

#pragma once

#include <string>

// Saves an HTML user log as <folder>/Log.html with its images in <folder>/Log_files, copied
// from the Log_files folder of the templates folder. The file must be named Log (any
// extension); the Log_files folder must not exist yet. Failures raise the system's error text.
void SaveHtmlLogFileTo(const std::string& html, const std::string& fileName,
                       const std::string& templatesFolder);

// Writes the HTML user log again over a copy saved before; its images are copied only when
// their folder is missing.
void RewriteHtmlLogFile(const std::string& html, const std::string& fileName,
                        const std::string& templatesFolder);

// The same with the templates folder of the HTMLTemplates alias.
void SaveHtmlLogFileTo(const std::string& html, const std::string& fileName);

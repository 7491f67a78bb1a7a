#pragma once

#include <string>

// Time clock documents of a given size, shaped like a real pay period: employees of ten punches
// (or lines) each over two weeks, mostly timed work with some overtime, vacation hours and
// bonus amounts, a labor prompt per punch.

// A classic site cards document with `punches` punches.
std::string MakeClassicSiteCards(size_t punches);
// A TimeWorks Plus time cards document with `lines` lines.
std::string MakePlusTimeCards(size_t lines);
// The pay code translation of the Plus document (a value bag fragment).
const char* PlusTranslationConfiguration();

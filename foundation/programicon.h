#pragma once
// The icon of both programs: an open book, drawn for each size a desktop asks for.
#include <QIcon>

// The book at 16, 22, 24, 32 and 48 pixels.
QIcon ProgramIcon();

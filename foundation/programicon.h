#pragma once
// The icon of both programs: an open book, drawn for each size a desktop asks for.
#include <QIcon>
#include <QPixmap>

// The book at `size` x `size` pixels on a transparent ground.
QPixmap ProgramIconPixmap(int size);
// The book at 16, 22, 24, 32 and 48 pixels.
QIcon ProgramIcon();

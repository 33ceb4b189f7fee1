// Helpers for the toolkit tests: answering modal dialogs from the event loop,
// waiting for conditions, and bitmaps to compare.
#pragma once

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <functional>
#include <string>

#include "bitmap.h"

// Runs answer on the next modal widget of type T once it is the active modal widget,
// from the event loop (so from inside the exec() that shows it). A dialog that does
// not appear within the deadline fails the test; any modal widget then still open is
// rejected so the test does not hang.
void AnswerNextModal(const char* className, std::function<void(QWidget*)> answer,
                     std::chrono::milliseconds deadline = std::chrono::seconds(5));

template <class T>
void AnswerNext(std::function<void(T*)> answer) {
  AnswerNextModal(T::staticMetaObject.className(),
                  [answer](QWidget* widget) { answer(static_cast<T*>(widget)); });
}

// Processes events until done() is true or the deadline passes; returns done().
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds deadline = std::chrono::seconds(5));

// A bitmap of the given depth whose pixels cycle through the palette (24 bits: a
// gradient), and a mask with every third pixel set when masked.
TBitmap PatternBitmap(int width, int height, int bits, int paletteSize, bool masked);

// Empty when every pixel's colour and transparency agree, else the first difference.
std::string CompareColors(const TBitmap& a, const TBitmap& b);

// Helpers for the browser tests: folders and pictures made at test time, waiting for
// conditions, and answering modal boxes from the event loop.
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>

class QWidget;
class TTavrinCustomFilesListView;

// Processes events until done() or the deadline; returns done().
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(10));

// Answers the next modal widget that inherits className once it is up; a missing one
// fails the test after the deadline. When text is given it receives the box's text.
void AnswerNextModal(const char* className, std::function<void(QWidget*)> answer, QString* text = nullptr,
                     std::chrono::milliseconds deadline = std::chrono::seconds(10));
// Presses OK on the next message box, keeping its text.
void AcceptNextMessage(QString* text = nullptr);

// Waits until the list has read its folder.
bool WaitForListing(TTavrinCustomFilesListView& list);

// A GIF of the given frames (each a different colour), written by the engine.
void WriteGif(const QString& path, int width, int height, int frames = 1);
// A PNG written by the picture writers.
void WritePng(const QString& path, int width, int height);
QByteArray GifBytes(int width, int height, int frames = 1);
void WriteFile(const QByteArray& nativePath, const QByteArray& bytes);
// Removes a folder tree by its bytes (QDir cannot remove names that are not valid text).
void RemoveTree(const QString& path);

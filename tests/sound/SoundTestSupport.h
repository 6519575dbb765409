#pragma once

#include "TWaveCollectionItem.h"

#include <QVector>
#include <functional>

// A sine tone as the wave list would hold it: 16-bit, by default mono at
// 22050 Hz; every channel carries the same tone.
TWaveCollectionItem Tone(int milliseconds, int amplitude = 16000, int hertz = 880, int rate = 22050,
                         int channels = 1);

// Runs the event loop (which feeds the sound server) until `done` holds.
// The limit only stops a hang; no test relies on how fast anything is.
bool WaitUntil(const std::function<bool()>& done, int limitMs = 20000);
// Runs the event loop for a while, then releases what was deleted later.
void Pump(int milliseconds);

int Peak(const QVector<qint16>& samples);
// Samples louder than the sound server's noise could ever be.
int LoudSamples(const QVector<qint16>& samples);

#pragma once
// Which thread is the main one, for the log: the thread that ran the engine's first
// static initialiser (reduda/zelStatics.cpp records it there). Until then every caller
// counts as the main thread. Both go to the thread object (platform/platformThread.h).

// Marks the calling thread as the main thread.
void zelRecordMainThread();
bool zelIsMainThread();

// Records the main thread when it is built: the first static object of the engine.
struct zelMainThreadRecorder
{
    zelMainThreadRecorder() { zelRecordMainThread(); }
};

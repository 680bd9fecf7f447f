#pragma once
// The processor time the calling thread has used, user and system together, in seconds.
// Unlike a wall clock it does not grow while the thread waits for a busy machine, so a
// bound on it holds on a loaded runner. Each platform supplies it (generic/, windows/).

double ThreadCpuSeconds();

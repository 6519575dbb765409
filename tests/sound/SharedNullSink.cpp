/*
 * Keeps one sound server for the whole test program. The first call starts it and points this
 * process at it; later calls return the same pointer, and a global test environment ends it after
 * the last test.
 */
#include "SharedNullSink.h"

#include "PulseServer.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

std::unique_ptr<PulseServer> Server;
std::string Failure;
bool Tried = false;

// Stops the daemon once every test has run, whichever suites used it.
class StopSharedNullSink : public ::testing::Environment
{
public:
    void TearDown() override { Server.reset(); }
};

// Registered before main runs; GoogleTest owns and deletes the object.
[[maybe_unused]] const auto* const Registered =
    ::testing::AddGlobalTestEnvironment(new StopSharedNullSink);

} // namespace

PulseServer* SharedNullSink()
{
    // A failed start is not tried again: Server stays null and Failure keeps the reason.
    if (Tried)
        return Server.get();
    Tried = true;
    Server = std::make_unique<PulseServer>();
    if (Server->Start()) {
        Server->MakeDefaultForThisProcess();
    } else {
        Failure = Server->Failure().toStdString();
        Server.reset();
    }
    return Server.get();
}

const char* NullSinkFailure()
{
    return Failure.c_str();
}

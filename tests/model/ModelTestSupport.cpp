/*
 * Registers a GoogleTest environment that creates the QCoreApplication before the first test and
 * destroys it after the last, so that tests with event loops and queued calls can run.
 */
#include "ModelTestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace orlinde::test {
namespace {

// Every model test runs with a QCoreApplication and no window.
class CoreApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // QCoreApplication keeps referring to argc and argv for its whole life, so they are static
        // rather than locals of SetUp().
        static int argc = 1;
        static char name[] = "orlinde_model_tests";
        static char* argv[] = {name, nullptr};
        application_ = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { application_.reset(); }

private:
    std::unique_ptr<QCoreApplication> application_;
};

// GoogleTest takes ownership of the environment and deletes it; the pointer exists only so that
// registration happens during static initialisation.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new CoreApplicationEnvironment);

}  // namespace

}  // namespace orlinde::test

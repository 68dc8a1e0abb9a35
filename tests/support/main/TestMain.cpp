/*
 * Initialises GoogleTest, installs the default simulated machine, then runs every test.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    kortest::InstallTestEnvironment(argc, argv);
    return RUN_ALL_TESTS();
}

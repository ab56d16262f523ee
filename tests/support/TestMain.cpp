// The main of every test program: no error boxes (a failing test must end on its
// own under Xvfb), standard error unbuffered, then GoogleTest.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    // Wine's runtime buffers wide-character output to a standard error that is
    // a pipe, and a program that ends by an abort (such as the runtime's
    // assertion report) only hands that buffer on if its exit gets as far as
    // the runtime's own clean-up. Unbuffered, every report reaches the parent.
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#pragma once

// The process entry: installs the Linux services, starts the application and its delegate.
namespace StowlyApp {
int main(int argc, char** argv);
}

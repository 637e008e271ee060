// Keeps the application library non-empty while its subsystems are being built.
namespace rz { int appLibraryAnchor = 0; }

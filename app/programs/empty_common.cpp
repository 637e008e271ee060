// Keeps the shared library non-empty while it has no sources of its own.
namespace rz { int commonLibraryAnchor = 0; }

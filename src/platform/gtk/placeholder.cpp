// Removed once the platform layer has its first real source file.
namespace lumo {}

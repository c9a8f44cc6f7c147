// Removed once the shell has its first real source file.

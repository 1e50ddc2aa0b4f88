// The one unit of a precompiled-header holder target: the build precompiles
// the header once for this target and every library or test program reuses it.

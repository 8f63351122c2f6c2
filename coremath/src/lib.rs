//! Never built into varnelo. The crate exists so that cargo fetches the
//! pinned `core-math-sys` release; the build system compiles its C sources
//! with its own flags (see CMakeLists.txt).
#![no_std]

//! Links CORE-MATH into a static archive.
//!
//! Nothing of substance is defined here: the C functions `cr_exp`, `cr_log`,
//! ... keep their C names and are picked out of the archive by the extension
//! module's linker.
#![no_std]

pub use core_math_sys::*;

#[cfg(not(test))]
#[panic_handler]
fn panic(_: &core::panic::PanicInfo) -> ! {
    loop {}
}

/// Runtime support that the precompiled `core` objects refer to. The archive
/// is built with `panic = "abort"`, so nothing ever unwinds through it and
/// this is never called.
#[cfg(not(test))]
#[unsafe(no_mangle)]
pub extern "C" fn rust_eh_personality() {}

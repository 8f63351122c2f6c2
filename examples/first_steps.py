"""First steps with varnelo: what the compiled core reports about itself."""

import varnelo

print(f"varnelo {varnelo.__version__} (kernel ABI {varnelo.KERNEL_ABI_VERSION})")
for key, value in varnelo.build_info().items():
    print(f"  {key}: {value}")

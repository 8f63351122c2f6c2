__version__: str
KERNEL_ABI_VERSION: int

def build_info() -> dict[str, bool | int | str]: ...

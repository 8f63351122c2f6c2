"""The paving of the ring 1 <= x^2 + y^2 <= 2 shown in the README (writes examples/pave_ring.png).

Needs matplotlib: pip install 'varnelo[plot]'.
"""

import pathlib

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

import varnelo as vn  # noqa: E402

paving = vn.pave(lambda x: x[0] ** 2 + x[1] ** 2, [(-2, 2), (-2, 2)], (1, 2), 0.05)
fig, ax = plt.subplots(figsize=(5, 5))
paving.plot(ax, edges=True)
ax.set_title(f"1 <= x^2 + y^2 <= 2, eps 0.05: {paving.inner.shape[0]} inner (blue), "
             f"{paving.boundary.shape[0]} boundary (orange)", fontsize=8)
fig.savefig(pathlib.Path(__file__).with_suffix(".png"), dpi=110, bbox_inches="tight")

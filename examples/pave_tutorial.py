"""The paving of the paving tutorial, 2 <= x^2 + y^2 + xy <= 3 at eps 0.05, where its boxes can be told apart (writes docs/tutorials/paving.png).

Needs matplotlib: pip install 'varnelo[plot]'.
"""

import pathlib

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

import varnelo as vn  # noqa: E402

paving = vn.pave(lambda x: x[0] ** 2 + x[1] ** 2 + x[0] * x[1], [(-2, 2), (-2, 2)], (2, 3), 0.05)
fig, ax = plt.subplots(figsize=(5, 5))
paving.plot(ax, edges=True)
ax.set_title(f"2 <= x^2 + y^2 + xy <= 3, eps 0.05: {paving.inner.shape[0]} inner (blue), "
             f"{paving.boundary.shape[0]} boundary (orange)", fontsize=8)
out = pathlib.Path(__file__).resolve().parents[1] / "docs" / "tutorials" / "paving.png"
fig.savefig(out, dpi=110, bbox_inches="tight")

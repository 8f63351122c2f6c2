"""Dask arrays of interval chunks, and the Dask example: the same intervals as in one process."""

import importlib.util
import pathlib
import random
from fractions import Fraction

import numpy as np
import pytest

da = pytest.importorskip("dask.array")
distributed = pytest.importorskip("dask.distributed")

import varnelo as vn  # noqa: E402
from varnelo import DecoratedIntervalArray, Interval, IntervalArray  # noqa: E402

from test_array_protocols import array_of, same  # noqa: E402

pytestmark = pytest.mark.dask

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "dask_sweep.py"
PIECES, CHUNKS = 10_000_000, 8


@pytest.mark.parametrize("cls", [IntervalArray, DecoratedIntervalArray], ids=["bare", "decorated"])
def test_dask_arrays_compute_what_one_array_computes(cls):
    a = array_of(cls, random.Random(12), (6, 50))
    b = array_of(IntervalArray, random.Random(13), (50,))
    x = da.from_array(a, chunks=(4, 16))
    y = da.from_array(b, chunks=20)
    expressions = [
        lambda p, q: p * (p - 1) + q / 3,
        lambda p, q: np.exp(-p) * np.sin(q),
        lambda p, q: (p**2)[::2, 3:],
        lambda p, q: np.min(p, axis=0),
        lambda p, q: np.max(p.T, axis=1),
    ]
    for e in expressions:
        same(e(x, y).compute(), e(a, b))
    # Reductions over everything give 0-d arrays (as NumPy's functions give them for arrays).
    for reduce, method in ((np.min, "min"), (np.max, "max")):
        same(reduce(x).compute()[()], getattr(a, method)())
        same(getattr(x, method)().compute()[()], getattr(a, method)())
    # A sum of chunk sums, each rounded outward, encloses the exact sum, and so the tightest sum of the whole.
    total, tightest = x.sum().compute()[()], a.sum()
    if cls is DecoratedIntervalArray:
        total, tightest = total.interval, tightest.interval
    assert total.superset(tightest)
    assert np.all(np.sum(x, axis=1).compute().superset(a.sum(axis=1)))
    rng = np.random.default_rng(14)
    lo = rng.uniform(-1, 1, (6, 50)) * 10.0 ** rng.integers(-20, 20, (6, 50))
    c = cls(lo, lo + rng.uniform(0, 1, (6, 50)))
    exact_lo = [sum(map(Fraction, row)) for row in c.lo]
    exact_hi = [sum(map(Fraction, row)) for row in c.hi]
    rows = np.sum(da.from_array(c, chunks=(4, 16)), axis=1).compute()
    assert all(Fraction(r.lo) <= l and h <= Fraction(r.hi) for r, l, h in zip(rows, exact_lo, exact_hi))
    total = da.from_array(c, chunks=(4, 16)).sum().compute()[()]
    assert Fraction(total.lo) <= sum(exact_lo) and sum(exact_hi) <= Fraction(total.hi)


@pytest.mark.parametrize("cls", [IntervalArray, DecoratedIntervalArray], ids=["bare", "decorated"])
def test_mean_along_axes_and_the_mean_of_everything(cls):
    rng = np.random.default_rng(15)
    lo = rng.uniform(-1, 1, (6, 50)) * 10.0 ** rng.integers(-20, 20, (6, 50))
    a = cls(lo, lo + rng.uniform(0, 1, (6, 50)))
    bare = a.interval if cls is DecoratedIntervalArray else a
    exact = (sum(map(Fraction, a.lo.ravel())) / a.size, sum(map(Fraction, a.hi.ravel())) / a.size)
    x = da.from_array(a, chunks=(4, 16))
    def bare_of(r):
        return r.interval if cls is DecoratedIntervalArray else r

    # Along axes, and with keepdims, Dask's mean divides chunk sums: an enclosure of the exact means.
    assert np.all(bare_of(np.mean(x, axis=1).compute()).superset(bare.mean(axis=1)))
    assert bare_of(np.mean(x, keepdims=True).compute())[0, 0].superset(bare.mean())
    # Over everything too (its last step sums with a dtype and converts with astype: a 0-d array), as does
    # x.sum() / x.size; in one chunk it is the mean of one process.
    for mean in (np.mean(x).compute(), x.mean().compute(), (x.sum() / x.size).compute()):
        assert type(mean) is cls and mean.shape == ()
        if cls is DecoratedIntervalArray:
            assert mean[()].decoration == a.mean().decoration
        mean = bare_of(mean)[()]
        assert Fraction(mean.lo) <= exact[0] and exact[1] <= Fraction(mean.hi) and mean.superset(bare.mean())
    same(np.mean(da.from_array(a, chunks=-1)).compute()[()], a.mean())


@pytest.fixture(scope="module")
def sweep():
    spec = importlib.util.spec_from_file_location("dask_sweep", EXAMPLE)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


@pytest.fixture(scope="module")
def pieces():
    return IntervalArray.subdivide(0, 10, PIECES)


@pytest.fixture(scope="module")
def single(sweep, pieces):
    bound = sweep.bound_in_one_process(pieces)
    # the range of f over [0, 10] lies inside, and is not much smaller
    assert bound.subset(Interval(-50, 56)) and Interval(-48.9, 55.7).subset(bound)
    return bound


def test_local_scheduler_gives_the_single_process_enclosure(sweep, pieces, single):
    assert sweep.bound_with_dask(pieces, CHUNKS) == single


def test_local_cluster_of_two_processes_gives_the_single_process_enclosure(sweep, pieces, single):
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            assert sweep.bound_on_cluster(pieces, CHUNKS, client) == single
    assert vn.hull(single, single) == single

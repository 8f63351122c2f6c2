"""The Dask example: chunked sweeps give the single-process enclosure."""

import importlib.util
import pathlib

import pytest

pytest.importorskip("dask")
distributed = pytest.importorskip("dask.distributed")

from varnelo import Interval, IntervalArray  # noqa: E402

pytestmark = pytest.mark.dask

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "dask_sweep.py"
PIECES, CHUNKS = 10_000_000, 8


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


def test_chunks_cover_the_pieces(sweep, pieces):
    parts = sweep.chunked(pieces, CHUNKS)
    assert len(parts) == CHUNKS and sum(p.size for p in parts) == PIECES


def test_local_scheduler_gives_the_single_process_enclosure(sweep, pieces, single):
    assert sweep.bound_with_dask(pieces, CHUNKS) == single


def test_local_cluster_of_two_processes_gives_the_single_process_enclosure(sweep, pieces, single):
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            assert sweep.bound_on_cluster(pieces, CHUNKS, client) == single

"""Builds the native part of the Python package hfw with the project's own
CMake build (the target _hfw only: no MEX files, tests or benchmarks) and
puts it beside the package's Python files. Options for the CMake configure
step can be added through the environment variable HFW_CMAKE_ARGS."""
import os
import shlex
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = os.path.join(os.path.abspath(self.build_temp), "cmake")
        configure = ["cmake", "-S", HERE, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DHFW_HOST=None",
                     "-DHFW_BUILD_TESTS=OFF", "-DHFW_BUILD_BENCH=OFF", "-DHFW_PYTHON=ON",
                     f"-DPython_EXECUTABLE={sys.executable}"]
        configure += shlex.split(os.environ.get("HFW_CMAKE_ARGS", ""))
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", build, "--target", "_hfw", "-j", str(os.cpu_count() or 1)], check=True)
        built = [f for f in os.listdir(os.path.join(build, "python", "hfw")) if f.startswith("_hfw")]
        if len(built) != 1:
            raise RuntimeError(f"hfw: expected one native module in {build}/python/hfw, found {built}")
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(build, "python", "hfw", built[0]), target)


setup(
    packages=["hfw"],
    package_dir={"hfw": "python/hfw"},
    ext_modules=[Extension("hfw._hfw", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)

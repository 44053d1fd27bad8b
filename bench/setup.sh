#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs what the benchmarks compare against and plot with: the serial
# builds of OpenBLAS, BLIS and the reference BLAS (loaded at run time by path,
# never linked), Google Benchmark and matplotlib. Only missing packages are
# installed; the tests need none of these.
set -eu

packages="libbenchmark-dev libopenblas0-serial libblis4-serial libblas3 python3-matplotlib"

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing="$missing $p"
  fi
done

if [ -z "$missing" ]; then
  echo "setup: all benchmark packages present"
  exit 0
fi

echo "setup: installing$missing"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
# shellcheck disable=SC2086  # the package list is meant to split
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing

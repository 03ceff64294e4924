#!/usr/bin/env bash
# Checks that the lines changed since a base commit are laid out as
# .clang-format says; lines nobody changed are never reported (the tree as a
# whole already is). Prints the diff clang-format would apply and fails when
# there is one.
#
# The base is, in this order: $DOVREL_FORMAT_BASE; on a branch other than
# main, the point where it left main (all of its commits are checked); else
# the first parent of HEAD (the last commit). A clone too shallow to hold the
# base is deepened by one commit when its origin can be reached; otherwise
# the check says why it cannot run and passes.
set -euo pipefail
cd "$(dirname "$0")/.."

paths=(src tests bench fuzz)

if ! command -v git-clang-format >/dev/null 2>&1; then
  echo "check-format: git-clang-format is missing (Debian package clang-format)" >&2
  exit 1
fi
if ! git rev-parse --verify -q HEAD >/dev/null; then
  echo "check-format: not a git checkout with a commit; nothing to check"
  exit 0
fi

base="${DOVREL_FORMAT_BASE:-}"
if [[ -z "$base" ]]; then
  mainRef=""
  for r in main origin/main; do
    if git rev-parse --verify -q "$r^{commit}" >/dev/null; then mainRef=$r; break; fi
  done
  if [[ -n "$mainRef" ]]; then
    fork=$(git merge-base HEAD "$mainRef" 2>/dev/null || true)
    if [[ -n "$fork" && "$fork" != "$(git rev-parse HEAD)" ]]; then base=$fork; fi
  fi
fi
if [[ -z "$base" ]]; then
  if ! git rev-parse --verify -q 'HEAD^1^{commit}' >/dev/null; then
    if [[ "$(git rev-parse --is-shallow-repository)" == "true" ]]; then
      git fetch -q --deepen=1 2>/dev/null || true
    fi
  fi
  if ! git rev-parse --verify -q 'HEAD^1^{commit}' >/dev/null; then
    echo "check-format: the commit before HEAD is not in this clone (shallow or first commit);" \
         "set DOVREL_FORMAT_BASE to check against another commit. Not checked."
    exit 0
  fi
  base=$(git rev-parse 'HEAD^1')
fi
if ! git rev-parse --verify -q "$base^{commit}" >/dev/null; then
  echo "check-format: base commit $base is not in this clone" >&2
  exit 1
fi

echo "check-format: lines changed since $(git rev-parse --short "$base") in ${paths[*]}"
set +e
out=$(git clang-format --style file --extensions cpp,h --diff "$base" -- "${paths[@]}" 2>&1)
st=$?
set -e
# Debian's git-clang-format 14 exits 0 even when it prints a diff, so the
# diff itself is what fails the check.
if [[ $st -eq 0 && "$out" != *"diff --git"* ]]; then
  echo "check-format: changed lines are formatted"
  exit 0
fi
echo "$out"
echo "check-format: the changed lines above are not laid out as .clang-format says;" \
     "run: git clang-format $(git rev-parse --short "$base")" >&2
exit 1

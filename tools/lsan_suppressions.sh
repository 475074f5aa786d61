# Sourced by the scripts that run sanitized programs: lsan_options names tools/lsan.supp by a copy
# in a fresh folder under /tmp, removed when the script ends. The sanitizers' option parser ends
# a value at a space or a ':', either of which the checkout's path may hold.
lsan_folder=$(mktemp -d /tmp/qx_lsan.XXXXXX)
trap 'rm -rf "$lsan_folder"' EXIT
cp tools/lsan.supp "$lsan_folder/lsan.supp"
lsan_options=suppressions=$lsan_folder/lsan.supp:print_suppressions=0

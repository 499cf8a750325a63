#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

/*
 * Runs a fuzz target's entry point once on every file of the folders (or
 * files) given, in name order, so that the seed corpora and every crash
 * that was ever saved there are replayed by each ordinary build, with no
 * libFuzzer and no clang. A target reports a disagreement with its model by
 * aborting, which fails the test; an empty folder fails it too, since a
 * replay of nothing proves nothing.
 */
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

static void add_inputs(const std::string &path, std::vector<std::string> &out)
{
	DIR *dir = opendir(path.c_str());

	if (!dir) {
		out.push_back(path);
		return;
	}
	std::vector<std::string> names;
	while (struct dirent *e = readdir(dir)) {
		std::string name = e->d_name;
		if (name != "." && name != "..")
			names.push_back(path + "/" + name);
	}
	closedir(dir);
	std::sort(names.begin(), names.end());
	out.insert(out.end(), names.begin(), names.end());
}

int main(int argc, char **argv)
{
	std::vector<std::string> inputs;
	std::vector<std::vector<uint8_t>> data;

	for (int i = 1; i < argc; i++)
		add_inputs(argv[i], inputs);
	if (inputs.empty()) {
		fprintf(stderr, "replay: no inputs\n");
		return 1;
	}
	/* Read everything before the target's set-up, which may take over
	 * descriptors 0 and 1. */
	for (const std::string &name : inputs) {
		std::ifstream in(name, std::ios::binary);
		if (!in) {
			fprintf(stderr, "replay: cannot read %s\n", name.c_str());
			return 1;
		}
		data.emplace_back(std::istreambuf_iterator<char>(in),
				  std::istreambuf_iterator<char>());
	}
	if (LLVMFuzzerInitialize)
		LLVMFuzzerInitialize(&argc, &argv);
	for (size_t i = 0; i < data.size(); i++) {
		fprintf(stderr, "replay: %s\n", inputs[i].c_str());
		LLVMFuzzerTestOneInput(data[i].data(), data[i].size());
	}
	fprintf(stderr, "replay: %zu inputs passed\n", data.size());
	return 0;
}

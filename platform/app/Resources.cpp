/*
 * Keeps one process-wide list of registered table pointers, guarded by a mutex, which registration
 * updates and lookup scans by signature without regard to case.
 */
#include <Resources.h>

#include <strings.h>

#include <mutex>

namespace {

std::mutex gResourcesMutex;
std::vector<const app_resources*> gResources;

} // namespace

void register_app_resources(const app_resources* resources)
{
	if (resources == nullptr)
		return;
	std::lock_guard<std::mutex> lock(gResourcesMutex);
	for (const app_resources*& known : gResources) {
		if (strcasecmp(known->signature.c_str(), resources->signature.c_str()) == 0) {
			// Overwrites the slot through the reference, so a signature keeps a single entry.
			known = resources;
			return;
		}
	}
	gResources.push_back(resources);
}

const app_resources* find_app_resources(const char* signature)
{
	if (signature == nullptr)
		return nullptr;
	std::lock_guard<std::mutex> lock(gResourcesMutex);
	for (const app_resources* known : gResources) {
		if (strcasecmp(known->signature.c_str(), signature) == 0)
			return known;
	}
	return nullptr;
}

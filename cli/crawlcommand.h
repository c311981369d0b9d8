#pragma once

#include "cli/commandline.h"

namespace cli
{

// Runs the crawl that LINE asks for (a new one, or one taken up from its crawl file) on the
// calling thread: the URLs to standard output as they are listed, the progress on a
// terminal, the report as the run goes, the crawl file as it goes, and the other outputs
// at the end, also after a stop. Returns the exit status.
// Tested by: tst_trawlixcrawl
int runCrawl(const CommandLine &line);

// Prints the link rules' lines for LINE's link and page; fetches nothing. Returns 0.
int explainLink(const CommandLine &line);

} // namespace cli

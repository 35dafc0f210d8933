#pragma once

#include "records/host_facts_record.h"

// The facts of a Windows host and process, read by the Win32 API into the one record and schema
// of records/host_facts_record.h: CPU model (the registry), sockets, cores and threads
// (GetLogicalProcessorInformationEx), NUMA nodes, memory total and available and the page file
// (GlobalMemoryStatusEx; the page file stands as swap), large pages (GetLargePageMinimum, and
// whether the account holds SeLockMemoryPrivilege), the OS build (RtlGetVersion) as the kernel,
// the C runtime and the heap it allocates from, the MPI library's version where an MPI DLL
// (msmpi.dll) can be loaded, the CPUs the process may use, and the load as the CPUs' busy time
// over a moment (GetSystemTimes, as CPUs' worth of work: comparable with a load average). A fact
// Windows does not have (transparent huge pages, a governor, a memory policy...) is absent,
// never made up. Only on Windows.
HostFacts readWindowsHostFacts(int loadSampleMilliseconds = 200);

# Third-party libraries: Debian packages natively, static builds of Debian's sources for mingw
# (made by scripts/bootstrap.sh under .cache/mingw/<arch>).
add_library(kor_deps INTERFACE)
find_package(Threads REQUIRED)
target_link_libraries(kor_deps INTERFACE Threads::Threads)

if(WIN32)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(KOR_MINGW_ARCH x86_64)
    else()
        set(KOR_MINGW_ARCH i686)
    endif()
    set(KOR_THIRDPARTY_DIR ${CMAKE_SOURCE_DIR}/.cache/mingw/${KOR_MINGW_ARCH} CACHE PATH "static mingw libraries")
    if(NOT EXISTS ${KOR_THIRDPARTY_DIR}/lib/libpugixml.a)
        message(FATAL_ERROR "${KOR_THIRDPARTY_DIR} lacks the static libraries; run scripts/bootstrap.sh")
    endif()
    # minizip's headers sit in include/minizip as in Debian's libminizip-dev; both folders are on
    # the path so <minizip/unzip.h> and <unzip.h> resolve as they do natively.
    target_include_directories(kor_deps INTERFACE ${KOR_THIRDPARTY_DIR}/include
        ${KOR_THIRDPARTY_DIR}/include/minizip)
    target_link_libraries(kor_deps INTERFACE
        ${KOR_THIRDPARTY_DIR}/lib/libpugixml.a
        ${KOR_THIRDPARTY_DIR}/lib/libminizip.a
        ${KOR_THIRDPARTY_DIR}/lib/libz.a)
    target_compile_definitions(kor_deps INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
        _WIN32_WINNT=0x0601 WINVER=0x0601)
    add_library(kor_win32_libs INTERFACE)
    target_link_libraries(kor_win32_libs INTERFACE
        wininet bcrypt setupapi cfgmgr32 wbemuuid ole32 oleaut32 uuid advapi32 shell32 shlwapi
        user32 gdi32 gdiplus comctl32 comdlg32 version psapi iphlpapi taskschd ws2_32 wintrust)
    add_link_options(-static -static-libgcc -static-libstdc++)
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
    find_package(pugixml REQUIRED)
    find_package(ZLIB REQUIRED)
    find_package(CURL REQUIRED)
    find_package(OpenSSL REQUIRED)
    target_link_libraries(kor_deps INTERFACE pugixml::pugixml PkgConfig::MINIZIP ZLIB::ZLIB CURL::libcurl
        OpenSSL::Crypto)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/KorManifest.cmake)
